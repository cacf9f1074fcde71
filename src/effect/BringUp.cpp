// Device bring-up: the framework instance, its hidden window and device, and every
// object the engine simulates and draws with. Serialised across all engines.
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>

#include "effect/LumivoBase.h"
#include "framework/Framework.h"
#include "framework/PlatformPrompt.h"
#include "framework/ProcessInfo.h"
#include "particles/RandomGenerator.h"

namespace lumivo {
namespace {

// The two process-wide objects: bring-up is serialised, and the question about a
// non-hardware device is asked until someone answers it (or a hardware device shows up).
std::mutex g_InitLock;
bool g_WarnNonHardware = true; // guarded by g_InitLock

constexpr wchar_t kNonHardwareQuestion[] = L"CS4x capability is missing. In order to continue, a non-hardware "
                                           L"device has been created, it will be very slow, continue?";

std::wstring WindowTitle() {
    const unsigned milliseconds = device::UtcMilliseconds();
    const std::wstring base = device::ExecutableBaseName(255);
    SeedRandom(device::MonotonicMilliseconds());
    const unsigned draw = static_cast<unsigned>(NextRandom());
    wchar_t title[512];
    std::swprintf(title, sizeof(title) / sizeof(title[0]), L"LumivoSystem_%ls_%u_%u", base.c_str(), milliseconds, draw);
    return title;
}

device::Result OnDeviceCreated(device::Device* device, const device::SurfaceDesc*, void* context) {
    return static_cast<LumivoBase*>(context)->CreateGpuResources(device);
}

} // namespace

LumivoResult LumivoBase::Initialize() {
    std::lock_guard<std::mutex> lock(g_InitLock);
    if (m_Initialized) return 0;

    // An earlier failed attempt may have left objects and a framework behind; each
    // attempt starts from nothing.
    ReleaseGpuObjects();
    m_Camera.reset();
    m_Device = nullptr;
    m_Framework.reset();

    const std::wstring title = WindowTitle();
    try {
        m_Framework = m_FrameworkFactory ? m_FrameworkFactory() : std::make_unique<device::FrameworkInstance>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!m_Framework) return E_FAIL;
    device::FrameworkSetDeviceCreatedHandler(m_Framework.get(), &OnDeviceCreated, this);
    device::FrameworkInit(m_Framework.get(), true, false, nullptr, false);
    device::FrameworkCreateWindow(m_Framework.get(), title.c_str(), m_FrameWidth, m_FrameHeight, nullptr, nullptr,
                                  nullptr, device::kDefaultWindowPosition, device::kDefaultWindowPosition);
    const LumivoResult result =
        device::FrameworkCreateDevice(m_Framework.get(), device::kFeatureLevel10_0, true, m_FrameWidth, m_FrameHeight);
    if (device::Succeeded(result)) {
        m_DeviceWidth = m_FrameWidth;
        m_DeviceHeight = m_FrameHeight;
        return result;
    }
    // The framework may fail after our objects were made on its device: drop them with
    // it, so that nothing uses objects of a released device and a later call starts over.
    m_Initialized = 0;
    ReleaseGpuObjects();
    m_Camera.reset();
    ClearSnapshots();
    m_Device = nullptr;
    m_Framework.reset();
    return result;
}

LumivoResult LumivoBase::CreateGpuResources(device::Device* dev) {
    using device::Failed;
    device::DeviceSettings settings;
    device::FrameworkGetDeviceSettings(m_Framework.get(), &settings);
    if (settings.DriverType != device::DriverType::Hardware && g_WarnNonHardware) {
        const device::PromptAnswer answer = device::PlatformPrompt(
            L"Warning", kNonHardwareQuestion, device::PromptButtons::YesNo, device::PromptIcon::Warning);
        if (answer != device::PromptAnswer::Yes) return E_FAIL;
    }
    g_WarnNonHardware = false;

    uint32_t hardwareOptions = 0;
    if (Failed(dev->CheckFeatureSupport(device::Feature::D3D10XHardwareOptions, &hardwareOptions,
                                        sizeof(hardwareOptions))))
        return E_FAIL;

    try {
        m_Camera = std::make_unique<CModelViewerCamera>();
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }

    m_Drawer.CreatePrograms(dev);
    m_Simulation.CreateProgram(dev);
    m_Drawer.CreateInputLayout(dev);

    m_ColorAtBringUp = m_Emitter.Color;
    if (Failed(m_Drawer.CreateColorBuffer(dev, m_ColorAtBringUp, static_cast<uint32_t>(m_ParticleCount))))
        return E_FAIL;

    // Initial particles: generated once, kept as the CPU copy and as snapshot 0, and
    // loaded into both device buffers.
    GenerateInitialParticles();
    ClearSnapshots();
    if (!m_Snapshots.Store(0, m_Particles.data(), m_Particles.size())) return E_FAIL;
    if (Failed(m_Simulation.CreateBuffers(dev, m_Particles.data(), static_cast<uint32_t>(m_ParticleCount))))
        return E_FAIL;
    // A path set before (or kept over a failed) bring-up reaches the device at the next SeekTo.
    if (!m_PathKeys.empty()) m_PathPending = true;

    if (Failed(m_Drawer.CreateGeometryConstants(dev))) return E_FAIL;
    if (Failed(m_Simulation.CreateConstants(dev))) return E_FAIL;
    if (Failed(m_Drawer.CreatePixelConstants(dev))) return E_FAIL;

    m_TextureLoaded = m_Drawer.LoadTextures(dev, m_Emitter.TextureName, m_Emitter.ImageCount) ? 1 : 0;

    if (Failed(m_Drawer.CreateSampler(dev))) return E_FAIL;
    if (Failed(m_Drawer.CreateBlendState(dev, m_Emitter.Additive != 0))) return E_FAIL;
    m_Drawer.CreateDepthState(dev);

    m_Camera->SetEyeAndTarget(Vector3{0.0f, 0.0f, 1210.0f}, Vector3{0.0f, 0.0f, 0.0f});
    SetupCamera();

    m_Device = device::FrameworkGetDevice(m_Framework.get());
    m_Initialized = 1;
    m_Compositor.Release();
    return 0;
}

} // namespace lumivo
