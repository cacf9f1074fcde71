// Drives one engine per frei0r instance.
#include "ParticleInstance.h"

#include "FrameMessage.h"
#include "ImageCheck.h"
#include "PathText.h"
#include "PluginPaths.h"
#include "TransparentLayer.h"
#include "base/Utf8.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

namespace lumivo::frei0r {
namespace {

constexpr uint64_t kMaxEngineFrameBytes = 0x7FFFFFFFu;
std::atomic<bool> g_WarnedAboutTime{false};
std::atomic<bool> g_WarnedAboutSlices{false};

void WarnAboutTimeOnce(double time) {
    if (g_WarnedAboutTime.exchange(true)) return;
    std::fprintf(stderr,
                 "lumivo frei0r: the host passed no usable frame time (%g); the effect stays at its start. "
                 "Under ffmpeg 5 use frame widths that are a multiple of 64 (pad and crop around the filter).\n",
                 time);
}

void WarnAboutSlicesOnce() {
    if (g_WarnedAboutSlices.exchange(true)) return;
    std::fprintf(stderr, "lumivo frei0r: the host renders the effect in slices (MLT's \"threads\" property), which "
                         "would draw a separate effect into every slice; it is refused and the frames pass through "
                         "without particles. Remove the \"threads\" property.\n");
}

// The engine leaves the slot of an image it cannot decode empty without a word: check
// each image it will load with the same decoder and say which one fails and why, on standard
// error and as the message the frame shows (empty when the image loads).
std::string CheckImage(int slot, const std::string& path) {
    if (path.empty()) return {};
    const std::optional<std::string> problem = host::ImageProblem(path);
    if (!problem) return {};
    std::fprintf(stderr, "lumivo frei0r: texture %s: %s\n", path.c_str(), problem->c_str());
    const size_t slash = path.find_last_of('/');
    return "Lumivo: Image " + std::to_string(slot + 1) + " '" +
           (slash == std::string::npos ? path : path.substr(slash + 1)) + "': " + *problem;
}

} // namespace

ParticleInstance::ParticleInstance(unsigned int width, unsigned int height)
    : m_Api(LoadEngineLibrary()), m_Width(width), m_Height(height),
      m_LastTime(std::numeric_limits<double>::quiet_NaN()) {
    RefreshPresetOwn();
}

void ParticleInstance::RefreshPresetOwn() {
    m_Own = PresetOwn{};
    if (!m_Api) return;
    // A settings exchange only: no device is brought up.
    ILumivoEngine* probe = m_Api->Create();
    if (!probe) return;
    probe->SetEffectType(PresetIndex(m_Params.Preset));
    EffectSettings own;
    probe->GetSettings(&own);
    m_Api->Release(probe);
    m_Own = PresetOwn{own.ParticleCount, own.Size, own.PositionX, own.PositionY};
}

bool ParticleInstance::IsSlicedCall(double time, const uint32_t* input, const uint32_t* output) {
    const uint32_t* previousInput = m_LastInput;
    const uint32_t* previousOutput = m_LastOutput;
    const double previousTime = m_LastTime;
    m_LastInput = input;
    m_LastOutput = output;
    m_LastTime = time;
    if (m_Sliced) return true;
    if (!previousOutput || previousOutput == output || !(time == previousTime)) return false;
    // Compared as addresses: the two buffers need not be one object. A slice is the band next
    // to another one of the same frame, in the output and in the input alike; a host that
    // renders one time twice into two buffers of its own (a still, a refresh) is not slicing,
    // however its allocator happens to place them.
    const auto distance = [](const uint32_t* to, const uint32_t* from) {
        return static_cast<std::ptrdiff_t>(reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from));
    };
    const auto frameBytes = static_cast<std::ptrdiff_t>(static_cast<size_t>(m_Width) * m_Height * sizeof(uint32_t));
    const std::ptrdiff_t outputStep = distance(output, previousOutput);
    if (frameBytes == 0 || std::abs(outputStep) != frameBytes) return false;
    if ((input == nullptr) != (previousInput == nullptr)) return false;
    if (input && distance(input, previousInput) != outputStep) return false;
    m_Sliced = true;
    WarnAboutSlicesOnce();
    return true;
}

ParticleInstance::~ParticleInstance() { ReleaseEngine(); }

bool ParticleInstance::EngineFitsFrame() const {
    // The engine counts pixels and bytes in 32 bits; a frame beyond that passes through.
    return m_Width > 0 && m_Height > 0 &&
           static_cast<uint64_t>(m_Width) * static_cast<uint64_t>(m_Height) * 4u <= kMaxEngineFrameBytes;
}

void ParticleInstance::ReleaseEngine() {
    if (m_Engine && m_Api) m_Api->Release(m_Engine);
    m_Engine = nullptr;
    m_EngineUsable = false;
}

void ParticleInstance::RecreateEngine() {
    ReleaseEngine();
    m_NeedsEngine = false;
    m_NeedsSettings = false;
    m_NeedsDuration = false;
    if (!m_Api || !EngineFitsFrame()) return;
    m_Engine = m_Api->Create();
    if (!m_Engine) return;

    const auto width = static_cast<int32_t>(m_Width);
    const auto height = static_cast<int32_t>(m_Height);
    // Pixels are attached per frame; the size fixes the device at bring-up.
    m_Engine->SetOutputFrame(nullptr, width, height, 0);
    // The canvas takes the frame's shape; reduced so that 1000 * x cannot overflow.
    const int32_t divisor = std::gcd(width, height);
    m_Engine->SetAspectRatio(width / divisor, height / divisor);
    m_Engine->SetEffectType(PresetIndex(m_Params.Preset));
    m_Engine->SetDuration(DurationSeconds(m_Params.Duration));

    // Every settings change starts from the preset's own settings on this canvas. The settings
    // record is always applied, because only it can hand the engine absolute image paths.
    m_EngineOwn = EffectSettings{};
    m_Engine->GetSettings(&m_EngineOwn);
    const wchar_t* own[kTextureSlots] = {m_EngineOwn.Texture0, m_EngineOwn.Texture1, m_EngineOwn.Texture2};
    m_EngineTextureCount = std::clamp<int32_t>(m_EngineOwn.TextureCount, 1, kTextureSlots);
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const std::string& chosen = m_Params.Textures[slot];
        const std::string name = chosen.empty() ? ResolvePresetImage(text::WideToUtf8Lossy(own[slot] ? own[slot] : L""))
                                                : ResolveHostImage(chosen);
        m_EngineTextures[slot] = text::Utf8ToWideLossy(name);
        // Naming an image the preset does not use brings that particle kind in.
        if (!chosen.empty()) m_EngineTextureCount = std::max(m_EngineTextureCount, slot + 1);
    }
    m_ImageProblem.clear();
    for (int slot = 0; slot < m_EngineTextureCount; ++slot) {
        std::string problem = CheckImage(slot, text::WideToUtf8Lossy(m_EngineTextures[slot]));
        if (m_ImageProblem.empty()) m_ImageProblem = std::move(problem);
    }
    // The frames show the problem, not squares in place of the image, until it is mended.
    if (!m_ImageProblem.empty()) {
        ReleaseEngine();
        return;
    }
    m_EnginePace = 1.0;
    ApplySettings();

    // Bring-up now, so that a failure is known and the frames pass through instead of
    // retrying a failing bring-up on every frame.
    m_EngineUsable = m_Engine->Initialize() >= 0;
    m_NeedsPath = !m_PathKeys.empty();
}

void ParticleInstance::ApplySettings() {
    m_NeedsSettings = false;
    EffectSettings settings = m_EngineOwn;
    const std::optional<int32_t> hostCount = ParticleCountFor(m_Params.Count);
    settings.ParticleCount = hostCount.value_or(ScaledCount(m_EngineOwn.ParticleCount, m_Params.Amount));
    settings.Size = ParticleSizeFor(m_Params.Size).value_or(ScaledSize(m_EngineOwn.Size, m_Params.Scale));
    // While a path moves the emitter, the settings' position would only change how the path's
    // offsets round: the preset's own keeps the frames those of lumivo-render --path, and an
    // editor's keyframed emitter then changes nothing.
    if (m_PathKeys.empty()) {
        settings.PositionX = PositionFor(m_Params.X).value_or(OffsetPosition(m_EngineOwn.PositionX, m_Params.OffsetX));
        settings.PositionY = PositionFor(m_Params.Y).value_or(OffsetPosition(m_EngineOwn.PositionY, m_Params.OffsetY));
    }
    settings.TextureCount = m_EngineTextureCount;
    settings.Texture0 = m_EngineTextures[0].c_str();
    settings.Texture1 = m_EngineTextures[1].c_str();
    settings.Texture2 = m_EngineTextures[2].c_str();
    m_Engine->SetSettings(&settings);
    // A preset releases at its own pace whatever the count: a share of its particles is
    // released at that share of its pace, so that it shows from the start, as dense as it says.
    const double pace = hostCount ? 1.0 : ReleasePaceFor(settings.ParticleCount, m_EngineOwn.ParticleCount);
    if (pace != m_EnginePace) ApplyReleasePace(pace);
}

// Count, size and position reach the particles when they are generated again: a Reset, which
// keeps the device, the images and the snapshots' memory, gives the frames of an engine that
// always had them at a fraction of a new bring-up's cost.
void ParticleInstance::ChangeSettings() {
    ApplySettings();
    m_Engine->Reset();
}

// A text that does not read as a path is refused with one line (once per text, though hosts
// set every parameter on every frame), and the path before it stays in force.
void ParticleInstance::SetPathText(const char* text) {
    const std::string_view incoming = text ? std::string_view(text) : std::string_view();
    if (m_Params.Path == incoming) return;
    m_Params.Path.assign(incoming);
    std::vector<LumivoPathKey> keys;
    if (incoming.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        std::string error;
        keys = host::ParsePathText(incoming, &error);
        if (keys.empty()) {
            std::fprintf(stderr, "lumivo frei0r: path: %s; the emitter keeps its previous path\n", error.c_str());
            m_PathProblem = "Lumivo: Emitter path: " + error;
            return;
        }
    }
    m_PathProblem.clear();
    // Gaining or losing the path brings the host's x and y out of or into the settings.
    if (keys.empty() != m_PathKeys.empty() && HostMovesEmitter()) m_NeedsSettings = true;
    m_PathKeys.swap(keys);
    m_NeedsPath = true;
}

bool ParticleInstance::HostMovesEmitter() const {
    return PositionFor(m_Params.X) || PositionFor(m_Params.Y) || m_Params.OffsetX != kNeutralOffset ||
           m_Params.OffsetY != kNeutralOffset;
}

void ParticleInstance::ApplyPath() {
    m_NeedsPath = false;
    ILumivoEngineExt* ext = m_Api->Extension(m_Engine);
    if (!ext) {
        if (!m_PathKeys.empty())
            std::fprintf(stderr, "lumivo frei0r: path: %s has no emitter paths; the emitter stands still\n",
                         m_Api->Path().c_str());
        return;
    }
    const int32_t interpolation = m_Params.PathSmooth ? lumivo::PATH_SMOOTH : lumivo::PATH_LINEAR;
    const int32_t result =
        ext->SetEmitterPath(m_PathKeys.data(), static_cast<int32_t>(m_PathKeys.size()), interpolation);
    if (result != 0) std::fprintf(stderr, "lumivo frei0r: path refused by the engine (0x%08X)\n", unsigned(result));
}

void ParticleInstance::ApplyReleasePace(double share) {
    ILumivoEngineExt* ext = m_Api->Extension(m_Engine);
    const int32_t result = ext && ext->GetVersion() >= 2 ? ext->SetReleasePace(share) : lumivo::E_FAIL;
    if (result == 0) m_EnginePace = share;
    if (result != 0)
        std::fprintf(
            stderr, "lumivo frei0r: %s cannot pace the release (0x%08X); the particles build up at the preset's pace\n",
            m_Api->Path().c_str(), unsigned(result));
}

void ParticleInstance::SetRelative(double& stored, double neutral, const void* value, bool affectsEngine) {
    const double previous = stored;
    stored = NormaliseUnit(*static_cast<const double*>(value), neutral);
    // An absolute value set beside it makes the change invisible; re-creating anyway is exact.
    if (stored != previous && affectsEngine) m_NeedsSettings = true;
}

void ParticleInstance::SetParam(int index, const void* value) {
    if (!value || !FindParamInfo(index)) return;
    std::lock_guard<std::mutex> hold(m_Lock);
    const auto param = static_cast<Param>(index);
    switch (param) {
    case Param::Preset: {
        const int32_t previous = PresetIndex(m_Params.Preset);
        m_Params.Preset = NormaliseUnit(*static_cast<const double*>(value), 0.0);
        // Hosts set every parameter on every frame: only a change the engine would see counts.
        if (PresetIndex(m_Params.Preset) != previous) {
            m_NeedsEngine = true;
            RefreshPresetOwn();
        }
        break;
    }
    case Param::Count: {
        const auto previous = ParticleCountFor(m_Params.Count);
        m_Params.Count = NormaliseAdjustable(*static_cast<const double*>(value));
        if (ParticleCountFor(m_Params.Count) != previous) m_NeedsSettings = true;
        break;
    }
    case Param::Size: {
        const auto previous = ParticleSizeFor(m_Params.Size);
        m_Params.Size = NormaliseAdjustable(*static_cast<const double*>(value));
        if (ParticleSizeFor(m_Params.Size) != previous) m_NeedsSettings = true;
        break;
    }
    case Param::X:
    case Param::Y: {
        double& stored = param == Param::X ? m_Params.X : m_Params.Y;
        const auto previous = PositionFor(stored);
        stored = NormaliseAdjustable(*static_cast<const double*>(value));
        if (PositionFor(stored) != previous && m_PathKeys.empty()) m_NeedsSettings = true;
        break;
    }
    case Param::Amount:
    case Param::Scale:
        SetRelative(param == Param::Amount ? m_Params.Amount : m_Params.Scale, kNeutralShare, value, true);
        break;
    case Param::OffsetX:
    case Param::OffsetY:
        SetRelative(param == Param::OffsetX ? m_Params.OffsetX : m_Params.OffsetY, kNeutralOffset, value,
                    m_PathKeys.empty());
        break;
    case Param::Milliseconds:
        m_Params.Milliseconds = *static_cast<const double*>(value) >= 0.5;
        break;
    case Param::Preroll:
        m_Params.Preroll = NormaliseUnit(*static_cast<const double*>(value), 0.0);
        break;
    case Param::Duration: {
        const double previous = DurationSeconds(m_Params.Duration);
        m_Params.Duration = NormaliseUnit(*static_cast<const double*>(value), 0.0);
        if (DurationSeconds(m_Params.Duration) != previous) m_NeedsDuration = true;
        break;
    }
    case Param::Texture0:
    case Param::Texture1:
    case Param::Texture2: {
        const char* text = *static_cast<const char* const*>(value);
        std::string& stored = m_Params.Textures[index - static_cast<int>(Param::Texture0)];
        const std::string_view incoming = text ? std::string_view(text) : std::string_view();
        if (stored != incoming) {
            stored.assign(incoming);
            m_NeedsEngine = true;
        }
        break;
    }
    case Param::Path:
        SetPathText(*static_cast<const char* const*>(value));
        break;
    case Param::PathSmooth: {
        const bool smooth = *static_cast<const double*>(value) >= 0.5;
        if (smooth != m_Params.PathSmooth && !m_PathKeys.empty()) m_NeedsPath = true;
        m_Params.PathSmooth = smooth;
        break;
    }
    }
}

void ParticleInstance::GetParam(int index, void* value) {
    if (!value || !FindParamInfo(index)) return;
    std::lock_guard<std::mutex> hold(m_Lock);
    switch (static_cast<Param>(index)) {
    case Param::Preset:
        *static_cast<double*>(value) = m_Params.Preset;
        break;
    case Param::Milliseconds:
        *static_cast<double*>(value) = m_Params.Milliseconds ? 1.0 : 0.0;
        break;
    case Param::Duration:
        *static_cast<double*>(value) = m_Params.Duration;
        break;
    // While the preset's own values are in force, hosts read those, in the parameters' units:
    // what an editor shows for a fresh instance is what it draws.
    case Param::Count:
        *static_cast<double*>(value) = m_Params.Count >= 0.0 ? m_Params.Count : CountAsParam(m_Own.Count);
        break;
    case Param::Size:
        *static_cast<double*>(value) = m_Params.Size >= 0.0 ? m_Params.Size : SizeAsParam(m_Own.Size);
        break;
    case Param::X:
        *static_cast<double*>(value) = m_Params.X >= 0.0 ? m_Params.X : PositionAsParam(m_Own.X);
        break;
    case Param::Y:
        *static_cast<double*>(value) = m_Params.Y >= 0.0 ? m_Params.Y : PositionAsParam(m_Own.Y);
        break;
    case Param::Texture0:
    case Param::Texture1:
    case Param::Texture2:
        // Valid until the parameter is set again, as frei0r hosts expect.
        *static_cast<const char**>(value) = m_Params.Textures[index - static_cast<int>(Param::Texture0)].c_str();
        break;
    case Param::Path:
        *static_cast<const char**>(value) = m_Params.Path.c_str();
        break;
    case Param::PathSmooth:
        *static_cast<double*>(value) = m_Params.PathSmooth ? 1.0 : 0.0;
        break;
    case Param::Amount:
        *static_cast<double*>(value) = m_Params.Amount;
        break;
    case Param::Scale:
        *static_cast<double*>(value) = m_Params.Scale;
        break;
    case Param::OffsetX:
        *static_cast<double*>(value) = m_Params.OffsetX;
        break;
    case Param::OffsetY:
        *static_cast<double*>(value) = m_Params.OffsetY;
        break;
    case Param::Preroll:
        *static_cast<double*>(value) = m_Params.Preroll;
        break;
    }
}

void ParticleInstance::Update(double time, const uint32_t* input, uint32_t* output) {
    if (!output) return;
    std::lock_guard<std::mutex> hold(m_Lock);
    const size_t pixels = static_cast<size_t>(m_Width) * m_Height;
    if (!input)
        std::memset(output, 0, pixels * sizeof(uint32_t));
    else if (input != output)
        std::memmove(output, input, pixels * sizeof(uint32_t));

    if (IsSlicedCall(time, input, output)) return;
    if (m_NeedsEngine)
        RecreateEngine();
    else if (m_NeedsSettings && m_EngineUsable)
        ChangeSettings();
    // A problem the user has to mend is shown where they look, over the frame as it came.
    if (const std::string& problem = m_ImageProblem.empty() ? m_PathProblem : m_ImageProblem; !problem.empty()) {
        host::DrawFrameMessage(reinterpret_cast<uint8_t*>(output), static_cast<int>(m_Width),
                               static_cast<int>(m_Height), problem);
        return;
    }
    if (!m_EngineUsable) return;
    if (m_NeedsDuration) {
        m_Engine->SetDuration(DurationSeconds(m_Params.Duration));
        m_NeedsDuration = false;
    }
    if (m_NeedsPath) ApplyPath();
    const auto width = static_cast<int32_t>(m_Width);
    const auto height = static_cast<int32_t>(m_Height);
    m_Engine->SetOutputFrame(reinterpret_cast<unsigned char*>(output), width, height, 0);
    if (!UsableHostTime(time, m_Params.Milliseconds)) WarnAboutTimeOnce(time);
    m_Engine->SeekTo(HostTimeSeconds(time, m_Params.Milliseconds) + PrerollSeconds(m_Params.Preroll));
    // A source gives the particles alone, to be composited by the host; a filter puts them
    // over its input, also where the input is transparent.
    auto* frame = reinterpret_cast<uint8_t*>(output);
    if (input)
        host::RenderOverPicture(*m_Engine, frame, pixels, m_Scratch);
    else
        host::RenderLayer(*m_Engine, frame, pixels, m_Scratch);
    // The host's buffer is its own again once the frame is done.
    m_Engine->SetOutputFrame(nullptr, width, height, 0);
}

} // namespace lumivo::frei0r
