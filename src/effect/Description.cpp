// Our extension's effect descriptions on the particle system: a description is read and
// its images found when the host sets it (a refusal changes nothing), the host's
// settings adjust it relative to its own values, and at each SeekTo the model (rebuilt
// when the canvas, duration, settings or path changed) gives the sprites that Render draws.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <new>
#include <string_view>

#include "base/Utf8.h"
#include "describe/DescriptionReader.h"
#include "describe/JsonTree.h"
#include "effect/LumivoBase.h"
#include "effect/TimeMapping.h"
#include "framework/Framework.h"
#include "framework/MediaSearch.h"
#include "image/ImageDecoder.h"
#include "particles/EmitterParams.h"

namespace lumivo {
namespace {

// Size the host's settings answer for a description: its sizes are scaled by Size / 5.
constexpr float kDescribedSize = 5.0f;
constexpr int32_t kMediaPathCapacity = 4096;

bool RegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// An image name of a description as a path: absolute names as they are, relative ones
// in the base folder first, then through the media search. Empty when not found.
std::wstring ResolveImage(const std::wstring& base, const std::string& name) {
    std::wstring wide;
    if (!text::Utf8ToWide(name, &wide) || wide.empty()) return {};
    if (wide[0] == L'/') return RegularFile(name) ? wide : std::wstring{};
    if (!base.empty()) {
        std::string folder;
        if (text::WideToUtf8(base, &folder) && RegularFile(folder + "/" + name)) return base + L"/" + wide;
    }
    std::vector<wchar_t> found(kMediaPathCapacity);
    if (device::Failed(device::FrameworkFindMediaFile(found.data(), kMediaPathCapacity, wide.c_str()))) return {};
    return found.data();
}

// Empty when the file decodes, else why not.
std::string DecodeFault(const std::wstring& path) {
    std::string narrow;
    if (!text::WideToUtf8(path, &narrow)) return "its path is not valid text";
    image::DecodedImage decoded;
    const image::ImageStatus status = image::LoadImageFile(narrow.c_str(), &decoded);
    return status.Ok() ? std::string{} : status.Reason.empty() ? std::string("it cannot be decoded") : status.Reason;
}

// The centres of the pixels whose alpha reaches the threshold, as fractions of the image
// (y down); empty when the file decodes, else why not.
std::string EmittingPixels(const std::wstring& path, float threshold, std::vector<describe::Vec2>* out) {
    std::string narrow;
    if (!text::WideToUtf8(path, &narrow)) return "its path is not valid text";
    image::DecodedImage decoded;
    const image::ImageStatus status = image::LoadImageFile(narrow.c_str(), &decoded);
    if (!status.Ok()) return status.Reason.empty() ? std::string("it cannot be decoded") : status.Reason;
    const float limit = std::max(threshold * 255.0f, 1.0f); // a clear pixel never emits
    for (uint32_t y = 0; y < decoded.Height; ++y)
        for (uint32_t x = 0; x < decoded.Width; ++x)
            if (float(decoded.Rgba[(size_t(y) * decoded.Width + x) * 4 + 3]) >= limit)
                out->push_back({(float(x) + 0.5f) / float(decoded.Width), (float(y) + 0.5f) / float(decoded.Height)});
    return out->empty() ? "no pixel reaches the threshold" : std::string{};
}

int32_t OwnParticleCount(const describe::EffectDescription& d) {
    int64_t sum = 0;
    for (const describe::EmitterDescription& e : d.Emitters)
        sum += e.MaxParticles;
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

bool SameLayout(const describe::EffectLayout& a, const describe::EffectLayout& b) {
    if (a.Aspect != b.Aspect || a.Duration != b.Duration || a.CountScale != b.CountScale ||
        a.SizeScale != b.SizeScale || a.MovesOrigin != b.MovesOrigin || a.Origin != b.Origin ||
        a.PathInterpolation != b.PathInterpolation || a.Path.size() != b.Path.size())
        return false;
    for (size_t i = 0; i < a.Path.size(); ++i)
        if (a.Path[i].Time != b.Path[i].Time || a.Path[i].X != b.Path[i].X || a.Path[i].Y != b.Path[i].Y) return false;
    return true;
}

} // namespace

LumivoResult LumivoBase::SetEffectDescription(const char* utf8, int32_t length, const char* baseFolder,
                                              std::string* message) {
    if (length < 0) {
        *message = "the description's length must not be negative";
        return E_INVALIDARG;
    }
    if (length == 0) {
        m_Description.reset();
        m_Described.reset();
        m_DescriptionImages.clear();
        m_Sprites.clear();
        m_SpriteBatches.clear();
        m_DrawBatches.clear();
        m_DescribedDrawer.DropImages();
        return 0;
    }
    if (!utf8) {
        *message = "no description text (null) with a length above 0";
        return E_INVALIDARG;
    }
    const std::string_view source(utf8, static_cast<size_t>(length));
    auto description = std::make_shared<describe::EffectDescription>();
    if (!describe::ReadDescription(source, description.get(), message)) return E_INVALIDARG;

    std::wstring base;
    if (baseFolder && baseFolder[0] != '\0' && !text::Utf8ToWide(baseFolder, &base)) {
        *message = "the base folder is not valid UTF-8";
        return E_INVALIDARG;
    }
    // Image shapes: the pixels that emit, read now so that a missing or empty image is refused.
    for (describe::EmitterDescription& e : description->Emitters) {
        describe::Shape& shape = e.EmitShape;
        if (shape.Kind != describe::ShapeKind::Image) continue;
        const std::wstring path = ResolveImage(base, shape.Mask.File);
        std::string fault = path.empty() ? "it is not in the base folder or the media" : std::string{};
        if (fault.empty()) fault = EmittingPixels(path, shape.Threshold, &shape.Points);
        if (!fault.empty()) {
            const describe::DescriptionError error(
                shape.Mask.Offset, shape.Mask.KeyPath,
                "expected an image file that exists and decodes, with pixels at or above the threshold (\"" +
                    shape.Mask.File + "\": " + fault + ")");
            *message = describe::FormatError(source, error);
            return E_INVALIDARG;
        }
    }
    std::vector<std::vector<std::wstring>> images(description->Emitters.size());
    std::vector<std::wstring> names;
    for (size_t e = 0; e < description->Emitters.size(); ++e)
        for (const describe::ImageName& image : description->Emitters[e].Images) {
            const std::wstring path = ResolveImage(base, image.File);
            const std::string fault = path.empty() ? "it is not in the base folder or the media" : DecodeFault(path);
            if (!fault.empty()) {
                const describe::DescriptionError error(image.Offset, image.KeyPath,
                                                       "expected an image file that exists and decodes (\"" +
                                                           image.File + "\": " + fault + ")");
                *message = describe::FormatError(source, error);
                return E_INVALIDARG;
            }
            images[e].push_back(path);
            if (names.size() < 3) names.push_back(text::Utf8ToWideLossy(image.File));
        }

    // Everything checked: the description replaces the effect.
    m_Description = std::move(description);
    m_DescriptionImages = std::move(images);
    m_DescriptionBase = std::move(base);
    for (int i = 0; i < 3; ++i)
        m_DescriptionNames[i] = i < int(names.size()) ? KeepName(names[size_t(i)]) : nullptr;
    m_DescribedCount = 1.0;
    m_DescribedSize = 1.0f;
    m_DescribedMoved = false;
    m_DescribedOrigin = m_Description->Origin;
    m_DescribedImagesStale = true;
    m_Described.reset();
    m_Sprites.clear();
    m_SpriteBatches.clear();
    m_DrawBatches.clear();
    return 0;
}

const wchar_t* LumivoBase::KeepName(const std::wstring& name) {
    if (name.empty()) return nullptr;
    return m_KeptNames.insert(name).first->c_str();
}

LumivoResult LumivoBase::SetFrameRate(int32_t numerator, int32_t denominator) {
    if (numerator <= 0 || denominator <= 0) return E_INVALIDARG;
    m_FrameRateNumerator = numerator;
    m_FrameRateDenominator = denominator;
    return 0;
}

void LumivoBase::GetDescribedSettings(EffectSettings* out) const {
    out->ParticleCount = static_cast<int32_t>(std::llround(OwnParticleCount(*m_Description) * m_DescribedCount));
    out->Size = kDescribedSize * m_DescribedSize;
    out->PositionX = m_DescribedOrigin[0];
    out->PositionY = m_DescribedOrigin[1];
    int32_t count = 0;
    for (const wchar_t* name : m_DescriptionNames)
        count += name ? 1 : 0;
    out->TextureCount = count;
    const wchar_t** slots[3] = {&out->Texture0, &out->Texture1, &out->Texture2};
    for (int i = 0; i < 3; ++i)
        *slots[i] = m_DescriptionNames[i] ? m_DescriptionNames[i] : EmptyTextureName();
}

void LumivoBase::SetDescribedSettings(const EffectSettings* s) {
    const int32_t own = OwnParticleCount(*m_Description);
    // At most kMaxCountScale times the description's own count: the work of a frame grows with it.
    m_DescribedCount = std::min(double(std::max(0, s->ParticleCount)) / double(own), describe::kMaxCountScale);
    if (std::isfinite(s->Size)) m_DescribedSize = std::max(0.0f, s->Size) / kDescribedSize;
    if (std::isfinite(s->PositionX) && std::isfinite(s->PositionY)) {
        m_DescribedOrigin = {std::clamp(s->PositionX, -10.0f, 10.0f), std::clamp(s->PositionY, -10.0f, 10.0f)};
        m_DescribedMoved = m_DescribedOrigin != m_Description->Origin;
    }
    // Texture names replace the description's images in order, where they differ.
    const wchar_t* given[3] = {s->Texture0, s->Texture1, s->Texture2};
    size_t flat = 0;
    for (size_t e = 0; e < m_DescriptionImages.size(); ++e)
        for (size_t slot = 0; slot < m_DescriptionImages[e].size() && flat < 3; ++slot, ++flat) {
            const wchar_t* name = given[flat];
            if (!name || name[0] == L'\0') continue;
            if (m_DescriptionNames[flat] && std::wcscmp(m_DescriptionNames[flat], name) == 0) continue;
            m_DescriptionNames[flat] = KeepName(name);
            const std::wstring path = ResolveImage(m_DescriptionBase, text::WideToUtf8Lossy(name));
            m_DescriptionImages[e][slot] = path; // not found: the slot stays empty
            m_DescribedImagesStale = true;
        }
}

describe::EffectLayout LumivoBase::DescribedLayout() const {
    describe::EffectLayout layout;
    layout.Aspect = static_cast<float>(double(m_CanvasWidth) / double(m_CanvasHeight));
    layout.Duration = EffectiveDuration(m_Duration);
    layout.CountScale = m_DescribedCount;
    layout.SizeScale = m_DescribedSize;
    layout.MovesOrigin = m_DescribedMoved;
    layout.Origin = m_DescribedOrigin;
    layout.PathInterpolation = static_cast<uint32_t>(m_PathInterpolation);
    layout.Path.reserve(m_PathKeys.size());
    for (const LumivoPathKey& k : m_PathKeys)
        layout.Path.push_back(PathKey{k.Time, k.X, k.Y});
    return layout;
}

bool LumivoBase::EnsureDescribed() {
    if (!m_DescribedDrawerReady) {
        m_DescribedDrawerReady = m_DescribedDrawer.Create(m_Device);
        m_DescribedImagesStale = true;
    }
    describe::EffectLayout layout = DescribedLayout();
    if (!m_Described || !SameLayout(m_Described->Layout(), layout))
        m_Described = std::make_unique<describe::DescribedEffect>(*m_Description, std::move(layout));
    if (m_DescribedImagesStale && m_DescribedDrawerReady) {
        m_DescribedDrawer.DropImages();
        for (size_t e = 0; e < m_DescriptionImages.size(); ++e)
            m_DescribedDrawer.LoadImages(m_Device, static_cast<uint32_t>(e), m_DescriptionImages[e]);
        m_DescribedImagesStale = false;
    }
    return m_DescribedDrawerReady;
}

bool LumivoBase::DescribedBlurs() const {
    return m_Description->Blur.ShutterAngle > 0.0f && m_Description->Blur.Samples >= 2;
}

void LumivoBase::EvaluateDescribed(double seconds) {
    m_Described->Evaluate(seconds, &m_Sprites, &m_SpriteBatches);
    m_DrawBatches.clear();
    for (const describe::SpriteBatch& b : m_SpriteBatches) {
        DescribedBatch batch;
        batch.First = b.First;
        batch.Count = b.Count;
        batch.Emitter = b.Emitter;
        batch.Additive = m_Description->Emitters[b.Emitter].Additive;
        m_DrawBatches.push_back(batch);
    }
}

void LumivoBase::DrawDescribed(device::DeviceContext* context) {
    const float canvas = static_cast<float>(double(m_CanvasWidth) / double(m_CanvasHeight));
    const float frame = static_cast<float>(double(m_FrameWidth) / double(m_FrameHeight));
    m_DescribedDrawer.Draw(m_Device, context, m_Sprites, m_DrawBatches, canvas, frame);
}

LumivoResult LumivoBase::RenderDescribed(device::DeviceContext* context, device::Texture2D* backBuffer,
                                         FrameBytes& frame) {
    const describe::MotionBlur& blur = m_Description->Blur;
    // A description set since the latest SeekTo takes effect at the next one: until then
    // there is nothing of it to draw.
    if (!DescribedBlurs() || !m_Described) {
        m_Compositor.Upload(context, backBuffer, frame);
        DrawDescribed(context);
        m_Compositor.ReadBack(context, backBuffer, frame);
        return 0;
    }
    // Motion blur: renders at times spread evenly over the shutter (its angle's share of
    // the frame interval, centred on the frame's time), averaged in linear light. The
    // samples run forwards, so playback still only steps forwards.
    const size_t bytes = size_t(frame.Width) * frame.Height * 4;
    try {
        m_BlurSample.resize(bytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!m_BlurAverage.Begin(bytes)) return E_OUTOFMEMORY;
    const double shutter =
        double(blur.ShutterAngle) / 360.0 * double(m_FrameRateDenominator) / double(m_FrameRateNumerator);
    FrameBytes sample = frame;
    sample.Destination = m_BlurSample.data();
    for (int32_t i = 0; i < blur.Samples; ++i) {
        const double at = m_DescribedTime + ((double(i) + 0.5) / double(blur.Samples) - 0.5) * shutter;
        EvaluateDescribed(at); // before 0 the model holds the time at 0, or a loop runs there already
        m_Compositor.Upload(context, backBuffer, sample);
        DrawDescribed(context);
        m_Compositor.ReadBack(context, backBuffer, sample);
        m_BlurAverage.Add(m_BlurSample.data());
    }
    m_BlurAverage.Finish(frame.Destination);
    return 0;
}

} // namespace lumivo
