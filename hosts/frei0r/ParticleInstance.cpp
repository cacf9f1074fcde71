// Drives one engine per frei0r instance.
#include "ParticleInstance.h"

#include "PluginPaths.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace lumivo::frei0r {
namespace {

constexpr uint64_t kMaxEngineFrameBytes = 0x7FFFFFFFu;
std::atomic<bool> g_WarnedAboutTime{false};

void WarnAboutTimeOnce(double time) {
    if (g_WarnedAboutTime.exchange(true)) return;
    std::fprintf(stderr,
                 "lumivo frei0r: the host passed no usable frame time (%g); the effect stays at its start. "
                 "Under ffmpeg 5 use frame widths that are a multiple of 64 (pad and crop around the filter).\n",
                 time);
}

} // namespace

ParticleInstance::ParticleInstance(unsigned int width, unsigned int height)
    : m_Api(LoadEngineApi()), m_Width(width), m_Height(height) {
    RecreateEngine();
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

    // Start from the preset's own settings and override what the host chose. The settings
    // record is always applied, because only it can hand the engine absolute image paths.
    EffectSettings settings;
    m_Engine->GetSettings(&settings);
    if (const int32_t count = ParticleCountFor(m_Params.Count); count > 0) settings.ParticleCount = count;
    if (const float size = ParticleSizeFor(m_Params.Size); size > 0.0f) settings.Size = size;
    if (m_Params.X >= 0.0) settings.PositionX = static_cast<float>(m_Params.X);
    if (m_Params.Y >= 0.0) settings.PositionY = static_cast<float>(m_Params.Y);

    const wchar_t* own[kTextureSlots] = {settings.Texture0, settings.Texture1, settings.Texture2};
    int32_t textureCount = std::clamp<int32_t>(settings.TextureCount, 1, kTextureSlots);
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        const std::string& chosen = m_Params.Textures[slot];
        const std::string name = chosen.empty() ? ResolvePresetImage(WideToUtf8(own[slot])) : ResolveHostImage(chosen);
        m_EngineTextures[slot] = Utf8ToWide(name);
        // Naming an image the preset does not use brings that particle kind in.
        if (!chosen.empty()) textureCount = std::max(textureCount, slot + 1);
    }
    settings.TextureCount = textureCount;
    settings.Texture0 = m_EngineTextures[0].c_str();
    settings.Texture1 = m_EngineTextures[1].c_str();
    settings.Texture2 = m_EngineTextures[2].c_str();
    m_Engine->SetSettings(&settings);

    // Bring-up now, so that a failure is known and the frames pass through instead of
    // retrying a failing bring-up on every frame.
    m_EngineUsable = m_Engine->Initialize() >= 0;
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
        if (PresetIndex(m_Params.Preset) != previous) m_NeedsEngine = true;
        break;
    }
    case Param::Count: {
        const int32_t previous = ParticleCountFor(m_Params.Count);
        m_Params.Count = NormaliseUnit(*static_cast<const double*>(value), 0.0);
        if (ParticleCountFor(m_Params.Count) != previous) m_NeedsEngine = true;
        break;
    }
    case Param::Size: {
        const float previous = ParticleSizeFor(m_Params.Size);
        m_Params.Size = NormaliseUnit(*static_cast<const double*>(value), 0.0);
        if (ParticleSizeFor(m_Params.Size) != previous) m_NeedsEngine = true;
        break;
    }
    case Param::X:
    case Param::Y: {
        double& stored = param == Param::X ? m_Params.X : m_Params.Y;
        const auto previous = static_cast<float>(stored);
        stored = NormalisePosition(*static_cast<const double*>(value));
        if (static_cast<float>(stored) != previous) m_NeedsEngine = true;
        break;
    }
    case Param::Milliseconds:
        m_Params.Milliseconds = *static_cast<const double*>(value) >= 0.5;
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
    case Param::Count:
        *static_cast<double*>(value) = m_Params.Count;
        break;
    case Param::Size:
        *static_cast<double*>(value) = m_Params.Size;
        break;
    case Param::X:
        *static_cast<double*>(value) = m_Params.X;
        break;
    case Param::Y:
        *static_cast<double*>(value) = m_Params.Y;
        break;
    case Param::Texture0:
    case Param::Texture1:
    case Param::Texture2:
        // Valid until the parameter is set again, as frei0r hosts expect.
        *static_cast<const char**>(value) = m_Params.Textures[index - static_cast<int>(Param::Texture0)].c_str();
        break;
    }
}

void ParticleInstance::Update(double time, const uint32_t* input, uint32_t* output) {
    if (!output) return;
    std::lock_guard<std::mutex> hold(m_Lock);
    const size_t bytes = static_cast<size_t>(m_Width) * m_Height * sizeof(uint32_t);
    if (!input)
        std::memset(output, 0, bytes);
    else if (input != output)
        std::memmove(output, input, bytes);

    if (m_NeedsEngine) RecreateEngine();
    if (!m_EngineUsable) return;
    if (m_NeedsDuration) {
        m_Engine->SetDuration(DurationSeconds(m_Params.Duration));
        m_NeedsDuration = false;
    }
    const auto width = static_cast<int32_t>(m_Width);
    const auto height = static_cast<int32_t>(m_Height);
    // Additive effects leave alpha 0 on every pixel a square covers; to a compositing
    // host that would punch holes in the picture, so a filter keeps its input's alpha.
    const size_t pixels = static_cast<size_t>(m_Width) * m_Height;
    if (input) {
        m_InputAlpha.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) m_InputAlpha[i] = static_cast<uint8_t>(output[i] >> 24);
    }
    m_Engine->SetOutputFrame(reinterpret_cast<unsigned char*>(output), width, height, 0);
    if (!UsableHostTime(time, m_Params.Milliseconds)) WarnAboutTimeOnce(time);
    m_Engine->SeekTo(HostTimeSeconds(time, m_Params.Milliseconds));
    m_Engine->Render();
    if (input)
        for (size_t i = 0; i < pixels; ++i)
            output[i] = (output[i] & 0x00FFFFFFu) | (static_cast<uint32_t>(m_InputAlpha[i]) << 24);
    // The host's buffer is its own again once the frame is done.
    m_Engine->SetOutputFrame(nullptr, width, height, 0);
}

} // namespace lumivo::frei0r
