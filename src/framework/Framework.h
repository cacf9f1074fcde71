// The per-engine framework instance: a headless window record, the device with its
// immediate context, a swap chain whose back buffer is the render target, a
// depth-stencil buffer, the viewport and the rasteriser state, all bound as the engine
// expects after bring-up. Operations take the instance first; Get operations hand out
// borrowed pointers (no reference added) that stay valid until the device is released.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/Device.h"

namespace lumivo::device {

class SwapChain;

// The back buffer as the device-created handler sees it.
struct SurfaceDesc {
    uint32_t Width = 0;
    uint32_t Height = 0;
    device::Format Format = device::Format::Unknown;
    uint32_t SampleCount = 1;
    uint32_t SampleQuality = 0;
};

// Called once the device, context, swap chain and rasteriser state exist and before
// any view is made. A failure makes FrameworkCreateDevice fail with
// DXUTERR_CREATINGDEVICEOBJECTS.
using DeviceCreatedHandler = Result (*)(Device* device, const SurfaceDesc* backBuffer, void* context);

inline constexpr int32_t kDefaultWindowPosition = INT32_MIN; // 0x80000000: let the system place it
inline constexpr uint32_t kFeatureLevel10_0 = 0xA000;
inline constexpr uint32_t kDefaultWindowWidth = 640;
inline constexpr uint32_t kDefaultWindowHeight = 480;
inline constexpr const wchar_t* kWindowClassName = L"Direct3DWindowClass";

// A window that is never shown and has no messages: what a host would see of it.
struct FrameworkWindow {
    std::wstring ClassName;
    std::wstring Title;
    uint32_t ClientWidth = 0;
    uint32_t ClientHeight = 0;
    int32_t X = kDefaultWindowPosition;
    int32_t Y = kDefaultWindowPosition;
    bool Visible = false;
};

struct DeviceSettings {
    device::DriverType DriverType = device::DriverType::Unknown; // Unknown while no device exists
    uint32_t MinimumFeatureLevel = 0;
    uint32_t FeatureLevel = 0;
    bool Windowed = true;
    uint32_t BackBufferWidth = 0;
    uint32_t BackBufferHeight = 0;
    Format BackBufferFormat = Format::Unknown;
    uint32_t SampleCount = 1;
};

// Test seam: makes an instance fail at chosen points so that callers can test their
// recovery. Production code never sets it.
struct FrameworkTestOptions {
    // FrameworkCreateDevice finds no device: DXUTERR_CREATINGDEVICE, nothing created.
    bool FailDeviceCreation = false;
    // The views made after the handler succeeded cannot be created:
    // FrameworkCreateDevice returns DXUTERR_CREATINGDEVICEOBJECTS and releases the
    // device it made (the handler's objects then belong to a released device);
    // FrameworkResizeBuffers fails with E_FAIL and keeps the old buffers.
    bool FailViewCreation = false;
    // Driver type FrameworkGetDeviceSettings reports instead of the device's own
    // (Unknown: the device's own), e.g. Hardware to test the path without a question.
    DriverType ReportedDriverType = DriverType::Unknown;
};

class FrameworkInstance {
  public:
    FrameworkInstance();
    // Releases, in this order: the context's bindings, the views and the depth buffer,
    // the rasteriser state, the swap chain, the context and the device.
    ~FrameworkInstance();
    FrameworkInstance(const FrameworkInstance&) = delete;
    FrameworkInstance& operator=(const FrameworkInstance&) = delete;

    struct State;
    State& GetState() const { return *m_State; }

  private:
    std::unique_ptr<State> m_State;
};

void FrameworkSetDeviceCreatedHandler(FrameworkInstance* instance, DeviceCreatedHandler handler, void* context);

// Records the options and returns 0. The host's command line is never parsed (a
// library takes no options from its host's command line), and there are no error
// boxes to show; threadSafe only records the choice (each instance serves one engine).
Result FrameworkInit(FrameworkInstance* instance, bool parseCommandLine, bool showMessageBoxOnError,
                     const wchar_t* extraCommandLineParams, bool threadSafe);

// Makes the window record: class kWindowClassName, the title (null as ""), client area
// width x height, or 640 x 480 when either is 0 or less. Never shown. Returns 0, also
// when a window exists already (which is then kept unchanged). module, icon and menu
// have no meaning headless and are ignored.
Result FrameworkCreateWindow(FrameworkInstance* instance, const wchar_t* title, int32_t width, int32_t height,
                             void* module, void* icon, void* menu, int32_t x, int32_t y);

// Creates the device (feature level at least minimumFeatureLevel), its context, a swap
// chain with a width x height R8G8B8A8UnormSrgb back buffer, binds the rasteriser state
// (solid, cull back, clockwise front, depth clip on), calls the handler, then creates
// and binds the back buffer's render-target view, a D24S8 depth-stencil buffer and its
// view, and a viewport over the back buffer with depth 0..1.
// Results: 0; E_INVALIDARG for a null instance or a size outside 1..16384 (checked
// before anything is created); E_FAIL without a window; DXUTERR_CREATINGDEVICE when no
// device can be made; DXUTERR_CREATINGDEVICEOBJECTS when the handler or the views
// fail; another failure code of the swap chain or rasteriser state. On any failure
// nothing stays created. A device that exists already is released first.
Result FrameworkCreateDevice(FrameworkInstance* instance, uint32_t minimumFeatureLevel, bool windowed, int32_t width,
                             int32_t height);

// Re-creates the back buffer, the depth-stencil buffer, their views and the viewport
// at width x height and binds them in place of the old ones (the handler is not called
// again). E_FAIL without a device, E_INVALIDARG for a size outside 1..16384, or the
// creation failure; on failure the old buffers stay created and bound.
Result FrameworkResizeBuffers(FrameworkInstance* instance, int32_t width, int32_t height);

// Current settings (driver type Unknown while no device exists). E_INVALIDARG for null
// arguments.
Result FrameworkGetDeviceSettings(const FrameworkInstance* instance, DeviceSettings* out);

// Borrowed; null when absent or for a null instance.
Device* FrameworkGetDevice(const FrameworkInstance* instance);
DeviceContext* FrameworkGetContext(const FrameworkInstance* instance);
SwapChain* FrameworkGetSwapChain(const FrameworkInstance* instance);
DepthStencilView* FrameworkGetDepthStencilView(const FrameworkInstance* instance);
RenderTargetView* FrameworkGetRenderTargetView(const FrameworkInstance* instance);
const FrameworkWindow* FrameworkGetWindow(const FrameworkInstance* instance);

void FrameworkSetTestOptions(FrameworkInstance* instance, const FrameworkTestOptions& options);

} // namespace lumivo::device
