// Headless framework instance: window record, device bring-up in the documented order,
// buffer resizing and release.
#include "framework/Framework.h"

#include <new>

#include "framework/SwapChain.h"

namespace lumivo::device {

// Brings up, resizes and tears down one headless device, keeping everything it owns in a single
// State per instance. Device creation needs the window record first; it releases any earlier
// device, builds the device, context, swap chain and rasteriser state, calls the handler, and last
// makes and binds the views. New views are gathered in a Targets value and moved into State only
// once complete, so a failed resize can keep the old ones. Context is a plain pointer borrowed
// from Device, so it must be cleared before Device is let go.
struct FrameworkInstance::State {
    DeviceCreatedHandler Handler = nullptr;
    void* HandlerContext = nullptr;
    bool Initialized = false;
    bool ShowMessageBoxOnError = false;
    bool ThreadSafe = false;
    bool HasWindow = false;
    FrameworkWindow Window;
    FrameworkTestOptions Test;
    DeviceSettings Settings;

    Ref<device::Device> Device;
    DeviceContext* Context = nullptr;
    std::unique_ptr<SwapChain> Chain;
    Ref<RasterizerState> Rasterizer;
    Ref<RenderTargetView> RenderTarget;
    Ref<Texture2D> DepthBuffer;
    Ref<DepthStencilView> DepthStencil;
    Viewport View;
};

namespace {

constexpr Format kBackBufferFormat = Format::R8G8B8A8UnormSrgb;
constexpr uint32_t kMaxBackBufferSide = kMaxTextureDimension;

bool ValidSize(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && static_cast<uint32_t>(width) <= kMaxBackBufferSide &&
           static_cast<uint32_t>(height) <= kMaxBackBufferSide;
}

// Also runs on an empty or half-built State, so each step has to accept members that were never
// set. The bindings are cleared first so that the context no longer refers to the views being
// dropped.
void ReleaseDevice(FrameworkInstance::State& s) {
    if (s.Context) s.Context->ClearState();
    s.RenderTarget.Reset();
    s.DepthStencil.Reset();
    s.DepthBuffer.Reset();
    s.Rasterizer.Reset();
    s.Chain.reset();
    s.Context = nullptr;
    s.Device.Reset();
    // Only the windowed choice outlives the device. The other settings return to their defaults,
    // so the driver type reads Unknown again and the back buffer size is 0 x 0.
    const bool windowed = s.Settings.Windowed;
    s.Settings = DeviceSettings{};
    s.Settings.Windowed = windowed;
}

// The views, depth buffer and viewport for one buffer size, held apart from State until all of
// them exist. If a step fails, the Ref members drop what was made and State still has its old set.
struct Targets {
    Ref<RenderTargetView> RenderTarget;
    Ref<Texture2D> DepthBuffer;
    Ref<DepthStencilView> DepthStencil;
    Viewport View;
};

// Writes only into t, so the caller can give up at any failure without undoing anything in State.
// The test option is checked before any creation, which for a resize means before the swap chain
// is touched.
Result CreateDepthTargets(FrameworkInstance::State& s, uint32_t width, uint32_t height, Targets* t) {
    if (s.Test.FailViewCreation) return E_FAIL;
    Texture2DDesc desc;
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = Format::D24UnormS8Uint;
    desc.SampleCount = 1;
    desc.Usage = Usage::Default;
    desc.BindFlags = kBindDepthStencil;
    if (Result r = s.Device->CreateTexture2D(desc, nullptr, &t->DepthBuffer); Failed(r)) return r;
    if (Result r = s.Device->CreateDepthStencilView(t->DepthBuffer.Get(), &t->DepthStencil); Failed(r)) return r;
    t->View = Viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    return S_OK;
}

Result CreateRenderTarget(FrameworkInstance::State& s, Targets* t) {
    Ref<Texture2D> backBuffer;
    if (Result r = s.Chain->GetBuffer(0, &backBuffer); Failed(r)) return r;
    return s.Device->CreateRenderTargetView(backBuffer.Get(), &t->RenderTarget);
}

// Expects a complete set. The new views are bound while State still owns the old ones, so the old
// ones are let go only after the context has switched away from them.
void BindTargets(FrameworkInstance::State& s, Targets&& t) {
    RenderTargetView* rtv = t.RenderTarget.Get();
    s.Context->OMSetRenderTargets(1, &rtv, t.DepthStencil.Get());
    s.Context->RSSetViewports(1, &t.View);
    s.RenderTarget = std::move(t.RenderTarget);
    s.DepthBuffer = std::move(t.DepthBuffer);
    s.DepthStencil = std::move(t.DepthStencil);
    s.View = t.View;
}

// Everything up to and including the handler; on failure the caller releases.
Result CreateDeviceObjects(FrameworkInstance::State& s, uint32_t minimumFeatureLevel, bool windowed, uint32_t width,
                           uint32_t height) {
    if (s.Test.FailDeviceCreation) return DXUTERR_CREATINGDEVICE;
    if (Failed(CreateDevice(DeviceCreateOptions{}, &s.Device)) || !s.Device) return DXUTERR_CREATINGDEVICE;
    if (s.Device->GetFeatureLevel() < minimumFeatureLevel) return DXUTERR_CREATINGDEVICE;
    s.Context = s.Device->GetImmediateContext();
    if (!s.Context) return DXUTERR_CREATINGDEVICE;
    if (Result r = SwapChain::Create(s.Device.Get(), width, height, kBackBufferFormat, windowed, &s.Chain); Failed(r))
        return r;

    RasterizerDesc raster;
    raster.FillMode = FillMode::Solid;
    raster.CullMode = CullMode::Back;
    raster.FrontCounterClockwise = false;
    raster.DepthClipEnable = true;
    raster.ScissorEnable = false;
    if (Result r = s.Device->CreateRasterizerState(raster, &s.Rasterizer); Failed(r)) return r;
    s.Context->RSSetState(s.Rasterizer.Get());

    // Recorded before the handler runs, so a handler that reads the settings already sees the new
    // device. If a later step fails, ReleaseDevice puts the defaults back.
    s.Settings.DriverType = s.Device->GetDriverType();
    s.Settings.MinimumFeatureLevel = minimumFeatureLevel;
    s.Settings.FeatureLevel = s.Device->GetFeatureLevel();
    s.Settings.Windowed = windowed;
    s.Settings.BackBufferWidth = width;
    s.Settings.BackBufferHeight = height;
    s.Settings.BackBufferFormat = kBackBufferFormat;
    s.Settings.SampleCount = 1;

    if (s.Handler) {
        SurfaceDesc surface;
        surface.Width = width;
        surface.Height = height;
        surface.Format = kBackBufferFormat;
        Result r;
        // An exception from the handler becomes a failure here and so ends up as
        // DXUTERR_CREATINGDEVICEOBJECTS; left to the outer catch in FrameworkCreateDevice, it
        // would be reported as E_OUTOFMEMORY.
        try {
            r = s.Handler(s.Device.Get(), &surface, s.HandlerContext);
        } catch (...) {
            r = E_FAIL;
        }
        if (Failed(r)) return DXUTERR_CREATINGDEVICEOBJECTS;
    }

    Targets targets;
    if (Failed(CreateDepthTargets(s, width, height, &targets)) || Failed(CreateRenderTarget(s, &targets)))
        return DXUTERR_CREATINGDEVICEOBJECTS;
    BindTargets(s, std::move(targets));
    return S_OK;
}

} // namespace

FrameworkInstance::FrameworkInstance() : m_State(std::make_unique<State>()) {}

// Without this call the members would be destroyed with the context's bindings still set. It is
// defined here because unique_ptr needs the complete State to delete it.
FrameworkInstance::~FrameworkInstance() { ReleaseDevice(*m_State); }

// The pair is only stored, to be read at the next FrameworkCreateDevice. It survives
// ReleaseDevice, so context must stay usable for as long as devices may be created with it.
void FrameworkSetDeviceCreatedHandler(FrameworkInstance* instance, DeviceCreatedHandler handler, void* context) {
    if (!instance) return;
    instance->GetState().Handler = handler;
    instance->GetState().HandlerContext = context;
}

Result FrameworkInit(FrameworkInstance* instance, bool parseCommandLine, bool showMessageBoxOnError,
                     const wchar_t* extraCommandLineParams, bool threadSafe) {
    (void)parseCommandLine;
    (void)extraCommandLineParams;
    if (!instance) return E_INVALIDARG;
    FrameworkInstance::State& s = instance->GetState();
    s.Initialized = true;
    s.ShowMessageBoxOnError = showMessageBoxOnError;
    s.ThreadSafe = threadSafe;
    return S_OK;
}

Result FrameworkCreateWindow(FrameworkInstance* instance, const wchar_t* title, int32_t width, int32_t height,
                             void* module, void* icon, void* menu, int32_t x, int32_t y) {
    (void)module;
    (void)icon;
    (void)menu;
    if (!instance) return E_INVALIDARG;
    FrameworkInstance::State& s = instance->GetState();
    if (s.HasWindow) return S_OK;
    try {
        // Built aside and moved in when complete, so running out of memory in a string copy leaves
        // HasWindow false and a later call can try again.
        FrameworkWindow window;
        window.ClassName = kWindowClassName;
        window.Title = title ? title : L"";
        // One bad side replaces both: 800 x 0 gives 640 x 480, not 800 x 480.
        const bool useDefault = width <= 0 || height <= 0;
        window.ClientWidth = useDefault ? kDefaultWindowWidth : static_cast<uint32_t>(width);
        window.ClientHeight = useDefault ? kDefaultWindowHeight : static_cast<uint32_t>(height);
        window.X = x;
        window.Y = y;
        window.Visible = false;
        s.Window = std::move(window);
        s.HasWindow = true;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

Result FrameworkCreateDevice(FrameworkInstance* instance, uint32_t minimumFeatureLevel, bool windowed, int32_t width,
                             int32_t height) {
    if (!instance) return E_INVALIDARG;
    FrameworkInstance::State& s = instance->GetState();
    if (!s.HasWindow) return E_FAIL;
    if (!ValidSize(width, height)) return E_INVALIDARG;
    // A rejected size leaves the old device in place, but from here on it is gone, so a later
    // failure leaves the instance with none.
    ReleaseDevice(s);
    Result r;
    try {
        r = CreateDeviceObjects(s, minimumFeatureLevel, windowed, static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height));
    } catch (...) {
        r = E_OUTOFMEMORY;
    }
    if (Failed(r)) ReleaseDevice(s);
    return r;
}

Result FrameworkResizeBuffers(FrameworkInstance* instance, int32_t width, int32_t height) {
    if (!instance) return E_INVALIDARG;
    FrameworkInstance::State& s = instance->GetState();
    if (!s.Device || !s.Chain || !s.Context) return E_FAIL;
    if (!ValidSize(width, height)) return E_INVALIDARG;
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    try {
        Targets targets;
        // The depth targets come first because making them does not affect the swap chain: a
        // failure here needs no undoing.
        if (Result r = CreateDepthTargets(s, w, h, &targets); Failed(r)) return r;
        // Keeps the old back buffer alive across ResizeBuffers, so that it can be handed back if
        // the new view cannot be made.
        Ref<Texture2D> previous;
        if (Result r = s.Chain->GetBuffer(0, &previous); Failed(r)) return r;
        if (Result r = s.Chain->ResizeBuffers(w, h); Failed(r)) return r;
        if (Result r = CreateRenderTarget(s, &targets); Failed(r)) {
            s.Chain->RestoreBuffer(std::move(previous));
            return r;
        }
        BindTargets(s, std::move(targets));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    s.Settings.BackBufferWidth = w;
    s.Settings.BackBufferHeight = h;
    return S_OK;
}

Result FrameworkGetDeviceSettings(const FrameworkInstance* instance, DeviceSettings* out) {
    if (!instance || !out) return E_INVALIDARG;
    const FrameworkInstance::State& s = instance->GetState();
    *out = s.Settings;
    // The override applies only while a device exists, so the Unknown that means "no device" is
    // still reported as such.
    if (s.Device && s.Test.ReportedDriverType != DriverType::Unknown) out->DriverType = s.Test.ReportedDriverType;
    return S_OK;
}

Device* FrameworkGetDevice(const FrameworkInstance* instance) {
    return instance ? instance->GetState().Device.Get() : nullptr;
}
DeviceContext* FrameworkGetContext(const FrameworkInstance* instance) {
    return instance ? instance->GetState().Context : nullptr;
}
SwapChain* FrameworkGetSwapChain(const FrameworkInstance* instance) {
    return instance ? instance->GetState().Chain.get() : nullptr;
}
DepthStencilView* FrameworkGetDepthStencilView(const FrameworkInstance* instance) {
    return instance ? instance->GetState().DepthStencil.Get() : nullptr;
}
RenderTargetView* FrameworkGetRenderTargetView(const FrameworkInstance* instance) {
    return instance ? instance->GetState().RenderTarget.Get() : nullptr;
}
const FrameworkWindow* FrameworkGetWindow(const FrameworkInstance* instance) {
    // Window is a plain member whose address always exists, so HasWindow decides whether there is
    // a record to show.
    return instance && instance->GetState().HasWindow ? &instance->GetState().Window : nullptr;
}

void FrameworkSetTestOptions(FrameworkInstance* instance, const FrameworkTestOptions& options) {
    if (instance) instance->GetState().Test = options;
}

} // namespace lumivo::device
