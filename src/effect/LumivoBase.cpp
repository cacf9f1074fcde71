// Construction, destruction and the plain value exchange with the host: settings,
// aspect ratio, duration, effect type and output frame.
#include "effect/LumivoBase.h"

#include <cmath>
#include <limits>
#include <new>

#include "framework/Framework.h"
#include "particles/BatchSize.h"
#include "particles/Presets.h"
#include "particles/RandomGenerator.h"

namespace lumivo {

LumivoBase::LumivoBase() {
    SeedRandom(1);
    // Matches the initial m_ParticleCount of 100: ResizeParticles returns early on an equal count,
    // so a preset of 100 particles relies on these records being there already.
    m_Particles.resize(100);
    ApplyPreset();
}

LumivoBase::~LumivoBase() {
    // Device objects go before the framework that owns the device.
    ReleaseGpuObjects();
    m_Camera.reset();
    ClearSnapshots();
    // The pointer is borrowed, so it is only cleared here; resetting the framework comes last.
    m_Device = nullptr;
    m_Framework.reset();
}

void LumivoBase::ReleaseGpuObjects() {
    m_Drawer.Release();
    m_DescribedDrawer.Release();
    // Makes the next EnsureDescribed create the drawer again and reload its images on the new
    // device.
    m_DescribedDrawerReady = false;
    m_Simulation.Release();
    m_Compositor.Release();
}

// Replaces the records with zeroed ones rather than keeping the old contents. The new vector is
// complete before the swap, so a refused or failed resize leaves records and count as they were.
// An equal count keeps the records untouched.
bool LumivoBase::ResizeParticles(int32_t count) {
    if (count < 0) count = 0;
    if (count == m_ParticleCount) return true;
    if (count > kMaxParticleCount) return false;
    try {
        std::vector<ParticleRecord> records(static_cast<size_t>(count), ParticleRecord{});
        m_Particles.swap(records);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_ParticleCount = count;
    return true;
}

void LumivoBase::ApplyPreset() {
    ApplyPresetValues(m_EffectType, m_Emitter);
    m_BatchSize = BatchSizeFor(m_Emitter.EmissionInterval);
    // When the resize is refused, the emitter takes back the count the engine really holds, so the
    // two counts stay equal.
    if (m_Emitter.ParticleCount != m_ParticleCount && !ResizeParticles(m_Emitter.ParticleCount))
        m_Emitter.ParticleCount = m_ParticleCount;
}

LumivoResult LumivoBase::SetEffectType(int32_t type) {
    m_EffectType = type;
    ApplyPreset();
    return 0;
}

LumivoResult LumivoBase::SetReleasePace(double share) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(share >= RELEASE_SHARE_MIN && share <= RELEASE_SHARE_MAX)) return E_INVALIDARG;
    m_ReleaseShare = share;
    return 0;
}

void LumivoBase::SetSettings(const EffectSettings* s) {
    if (m_Description) {
        SetDescribedSettings(s);
        return;
    }
    const int32_t count = s->ParticleCount < 0 ? 0 : s->ParticleCount;
    // The resize can fail, so it runs before any emitter value is written.
    if (!ResizeParticles(count)) return; // nothing half-applied
    m_BatchSize = BatchSizeFor(m_Emitter.EmissionInterval);
    for (float& size : m_Emitter.ImageSize)
        size = s->Size;
    const float px = SceneCoordinate(s->PositionX, m_CanvasWidth);
    const float py = SceneCoordinate(s->PositionY, m_CanvasHeight);
    for (Float4& position : m_Emitter.ImagePosition)
        position = Float4{px, py, 0.0f, 0.0f};
    // Images 1 and 2 sit 100 scene units from image 0 in y. Image 0 keeps the plain position,
    // which is the one GetSettings converts back.
    if (m_EffectType == 3) {
        const float raised = static_cast<float>(static_cast<double>(py) + 100.0);
        m_Emitter.ImagePosition[1].y = raised;
        m_Emitter.ImagePosition[2].y = raised;
    }
    m_Emitter.ParticleCount = count;
    m_Emitter.ImageCount = s->TextureCount;
    const wchar_t* names[3] = {s->Texture0, s->Texture1, s->Texture2};
    for (int i = 0; i < 3; ++i)
        m_Emitter.TextureName[i] = names[i] ? names[i] : EmptyTextureName();
}

float LumivoBase::SceneCoordinate(float fraction, int32_t extent) {
    return static_cast<float>((static_cast<double>(fraction) - 0.5) * -1.0 * extent);
}

void LumivoBase::GetSettings(EffectSettings* out) const {
    if (m_Description) {
        GetDescribedSettings(out);
        return;
    }
    out->ParticleCount = m_Emitter.ParticleCount;
    out->Size = m_Emitter.ImageSize[0];
    // Inverse of SceneCoordinate: 333.25 on a canvas 1333 wide gives -0.25 + 0.5 = 0.25.
    out->PositionX = static_cast<float>(static_cast<double>(m_Emitter.ImagePosition[0].x) * -1.0 / m_CanvasWidth + 0.5);
    out->PositionY =
        static_cast<float>(static_cast<double>(m_Emitter.ImagePosition[0].y) * -1.0 / m_CanvasHeight + 0.5);
    out->TextureCount = m_Emitter.ImageCount;
    out->Texture0 = m_Emitter.TextureName[0];
    out->Texture1 = m_Emitter.TextureName[1];
    out->Texture2 = m_Emitter.TextureName[2];
}

void LumivoBase::SetAspectRatio(int32_t x, int32_t y) {
    const int64_t scaled = int64_t(1000) * x;
    // A zero denominator or a width beyond 32 bits has no canvas: keep the current one.
    if (y == 0 || scaled > std::numeric_limits<int32_t>::max() || scaled < std::numeric_limits<int32_t>::min()) return;
    m_AspectX = x;
    m_AspectY = y;
    m_CanvasHeight = 1000;
    // The height is fixed at 1000 and the division truncates: 16:9 gives 16000 / 9 = 1777.
    m_CanvasWidth = static_cast<int32_t>(scaled / y);
}

void LumivoBase::GetAspectRatio(int32_t* x, int32_t* y) const {
    *x = m_AspectX;
    *y = m_AspectY;
}

void LumivoBase::SetDuration(double seconds) { m_Duration = seconds; }

void LumivoBase::SetOutputFrame(uint8_t* pixels, int32_t width, int32_t height, int32_t extra) {
    // Attached before the size check, because the host may pass a new buffer of the same size.
    m_Image.Attach(pixels, width, height, extra);
    if (width == m_FrameWidth && height == m_FrameHeight) return;
    m_FrameWidth = width;
    m_FrameHeight = height;
    // The work area is allocated when a render needs it, at the size then in force.
    m_WorkPixels = {};
    if (width <= 0 || height <= 0) return; // no frame to project onto
    // Before bring-up there is no camera; CreateGpuResources calls SetupCamera itself, using the
    // frame size stored above.
    if (m_Camera) {
        SetupCamera();
    }
}

// Needs an existing camera and a non-zero frame height.
void LumivoBase::SetupCamera() {
    const float aspect = static_cast<float>(m_FrameWidth) / static_cast<float>(m_FrameHeight);
    m_Camera->SetPerspective(0.7853982f, aspect, 10.0f, 500000.0f);
    m_Camera->SetControlWindow(m_FrameWidth, m_FrameHeight, 0.9f);
}

} // namespace lumivo
