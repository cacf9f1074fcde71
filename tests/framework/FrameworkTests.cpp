// The headless framework instance: what bring-up creates and binds, its failures,
// resizing, and independent instances on several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "device/cpu/CpuContext.h"
#include "device/cpu/CpuResources.h"
#include "framework/Framework.h"
#include "framework/SwapChain.h"

namespace lumivo::device {
namespace {

// Drives a framework instance through window creation, device creation and resizing, and checks
// what is created, bound or released at each step. The fixture registers a handler that records
// the instance's state at the moment device creation calls it, so tests can check the order of
// bring-up afterwards. The handler's answer can be changed to make creation fail, and test options
// inject failures at other points. Device creation needs a window first, and the checks read bound
// state by casting to the CPU context. The last test leaves the fixture aside and runs separate
// instances on eight threads.
struct HandlerLog {
    int Calls = 0;
    Result Answer = S_OK;
    SurfaceDesc Surface;
    Device* SeenDevice = nullptr;
    bool ViewsExistedAtCall = false;
    bool RasterizerBoundAtCall = false;
    FrameworkInstance* Instance = nullptr;
};

// Takes its snapshot during the call, because the views and bindings have changed by the time
// device creation returns. It reads the instance through the log, so Instance must be set before a
// device is created.
Result RecordingHandler(Device* device, const SurfaceDesc* surface, void* context) {
    auto* log = static_cast<HandlerLog*>(context);
    ++log->Calls;
    log->Surface = *surface;
    log->SeenDevice = device;
    const auto* cpuContext = static_cast<const cpu::CpuContext*>(device->GetImmediateContext());
    // One flag covers three signs of views made too early: a depth view, a target view, or a
    // target already bound to the context.
    log->ViewsExistedAtCall = FrameworkGetDepthStencilView(log->Instance) != nullptr ||
                              FrameworkGetRenderTargetView(log->Instance) != nullptr ||
                              static_cast<bool>(cpuContext->DrawState().RenderTarget);
    log->RasterizerBoundAtCall = static_cast<bool>(cpuContext->DrawState().Rasterizer);
    return log->Answer;
}

// Each test gets a fresh instance and log, so call counts start at zero and a failure set up in
// one test cannot reach another.
class Framework : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Log.Instance = &m_Instance;
        FrameworkSetDeviceCreatedHandler(&m_Instance, &RecordingHandler, &m_Log);
        ASSERT_EQ(FrameworkInit(&m_Instance, true, false, nullptr, false), S_OK);
    }

    // Uses EXPECT because a fatal gtest assertion needs a function returning void. It may be
    // called again in one test: the window call then returns S_OK and keeps the first window,
    // while device creation is tried anew.
    Result BringUp(int32_t width, int32_t height) {
        EXPECT_EQ(FrameworkCreateWindow(&m_Instance, L"LumivoSystem_test_1_2", width, height, nullptr, nullptr, nullptr,
                                        kDefaultWindowPosition, kDefaultWindowPosition),
                  S_OK);
        return FrameworkCreateDevice(&m_Instance, kFeatureLevel10_0, true, width, height);
    }

    // Returns a reference to the context's live state, so fetch it again after a call that may
    // replace the context.
    const cpu::CpuDrawState& Bound() const {
        return static_cast<const cpu::CpuContext*>(FrameworkGetContext(&m_Instance))->DrawState();
    }

    // Checks that back buffer, depth buffer and viewport of the given size are created and bound.
    void ExpectTargetsBound(uint32_t width, uint32_t height) {
        SwapChain* chain = FrameworkGetSwapChain(&m_Instance);
        // A fatal assertion leaves only this helper, not the test that called it, so later checks
        // in that test still run.
        ASSERT_NE(chain, nullptr);
        Ref<Texture2D> backBuffer;
        ASSERT_EQ(chain->GetBuffer(0, &backBuffer), S_OK);
        const Texture2DDesc bb = backBuffer->GetDesc();
        EXPECT_EQ(bb.Width, width);
        EXPECT_EQ(bb.Height, height);
        EXPECT_EQ(bb.Format, Format::R8G8B8A8UnormSrgb);
        EXPECT_EQ(bb.SampleCount, 1u);
        EXPECT_EQ(chain->GetDesc().Width, width);

        const cpu::CpuDrawState& state = Bound();
        ASSERT_TRUE(state.RenderTarget);
        // Compares identity, not just size: a target view over some other 800 x 600 texture would
        // pass the size checks but never reach the swap chain's buffer.
        EXPECT_EQ(static_cast<Texture2D*>(state.RenderTarget->Texture()), backBuffer.Get());
        EXPECT_EQ(state.RenderTarget.Get(), FrameworkGetRenderTargetView(&m_Instance));
        ASSERT_TRUE(state.DepthStencil);
        EXPECT_EQ(state.DepthStencil.Get(), FrameworkGetDepthStencilView(&m_Instance));
        const Texture2DDesc depth = state.DepthStencil->Texture()->GetDesc();
        EXPECT_EQ(depth.Format, Format::D24UnormS8Uint);
        EXPECT_EQ(depth.Width, width);
        EXPECT_EQ(depth.Height, height);
        // Without a bound viewport the fields below would only show defaults, so the flag is
        // checked first.
        ASSERT_TRUE(state.HasViewport);
        EXPECT_EQ(state.Viewport.TopLeftX, 0.0f);
        EXPECT_EQ(state.Viewport.TopLeftY, 0.0f);
        EXPECT_EQ(state.Viewport.Width, float(width));
        EXPECT_EQ(state.Viewport.Height, float(height));
        EXPECT_EQ(state.Viewport.MinDepth, 0.0f);
        EXPECT_EQ(state.Viewport.MaxDepth, 1.0f);
    }

    FrameworkInstance m_Instance;
    HandlerLog m_Log;
};

TEST_F(Framework, BringUpCreatesAndBindsWhatTheEngineReliesOn) {
    ASSERT_EQ(BringUp(800, 600), S_OK);
    ASSERT_NE(FrameworkGetDevice(&m_Instance), nullptr);
    EXPECT_EQ(FrameworkGetContext(&m_Instance), FrameworkGetDevice(&m_Instance)->GetImmediateContext());
    ExpectTargetsBound(800, 600);

    const cpu::CpuDrawState& state = Bound();
    ASSERT_TRUE(state.Rasterizer);
    const RasterizerDesc raster = state.Rasterizer->GetDesc();
    EXPECT_EQ(raster.FillMode, FillMode::Solid);
    EXPECT_EQ(raster.CullMode, CullMode::Back);
    EXPECT_FALSE(raster.FrontCounterClockwise);
    EXPECT_TRUE(raster.DepthClipEnable);
    EXPECT_FALSE(raster.ScissorEnable);

    // The handler ran once, on this device, after the rasteriser state and before any view.
    EXPECT_EQ(m_Log.Calls, 1);
    EXPECT_EQ(m_Log.SeenDevice, FrameworkGetDevice(&m_Instance));
    EXPECT_EQ(m_Log.Surface.Width, 800u);
    EXPECT_EQ(m_Log.Surface.Height, 600u);
    EXPECT_EQ(m_Log.Surface.Format, Format::R8G8B8A8UnormSrgb);
    EXPECT_TRUE(m_Log.RasterizerBoundAtCall);
    EXPECT_FALSE(m_Log.ViewsExistedAtCall);

    DeviceSettings settings;
    ASSERT_EQ(FrameworkGetDeviceSettings(&m_Instance, &settings), S_OK);
    // The reported type must differ from Hardware and agree with the device's own answer. A later
    // test overrides the reported value through the options.
    EXPECT_NE(settings.DriverType, DriverType::Hardware);
    EXPECT_EQ(settings.DriverType, FrameworkGetDevice(&m_Instance)->GetDriverType());
    EXPECT_EQ(settings.BackBufferWidth, 800u);
    EXPECT_EQ(settings.BackBufferHeight, 600u);
    // A lower bound, since a device may offer more than the level asked for.
    EXPECT_GE(settings.FeatureLevel, kFeatureLevel10_0);
}

TEST_F(Framework, TheWindowIsAHiddenRecordOfDefaultSizeWhenASideIsZero) {
    // One zero side discards both: 0 x 300 gives 640 x 480, not 640 x 300.
    ASSERT_EQ(FrameworkCreateWindow(&m_Instance, L"first", 0, 300, nullptr, nullptr, nullptr, kDefaultWindowPosition,
                                    kDefaultWindowPosition),
              S_OK);
    const FrameworkWindow* window = FrameworkGetWindow(&m_Instance);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ClassName, L"Direct3DWindowClass");
    EXPECT_EQ(window->Title, L"first");
    EXPECT_EQ(window->ClientWidth, 640u);
    EXPECT_EQ(window->ClientHeight, 480u);
    EXPECT_FALSE(window->Visible);
    // A second call keeps the existing window.
    EXPECT_EQ(FrameworkCreateWindow(&m_Instance, L"second", 100, 100, nullptr, nullptr, nullptr, 0, 0), S_OK);
    EXPECT_EQ(FrameworkGetWindow(&m_Instance)->Title, L"first");
    EXPECT_EQ(FrameworkGetWindow(&m_Instance)->ClientWidth, 640u);
}

TEST_F(Framework, FailuresReportTheirCodesAndLeaveNothingCreated) {
    // No window yet.
    EXPECT_EQ(FrameworkCreateDevice(&m_Instance, kFeatureLevel10_0, true, 64, 64), E_FAIL);
    EXPECT_EQ(m_Log.Calls, 0);

    ASSERT_EQ(FrameworkCreateWindow(&m_Instance, L"w", 64, 64, nullptr, nullptr, nullptr, 0, 0), S_OK);
    struct SizeCase {
        int32_t Width, Height;
    };
    // Zero and negative sides are refused, and so is 16385, one above the 16384 limit of a
    // Direct3D 11 2D texture. Each side is tried on its own so that a check on only one of them
    // would show up.
    for (const SizeCase c :
         {SizeCase{0, 64}, SizeCase{64, 0}, SizeCase{-5, 64}, SizeCase{16385, 4}, SizeCase{4, 16385}}) {
        SCOPED_TRACE(::testing::Message() << c.Width << " x " << c.Height);
        EXPECT_EQ(FrameworkCreateDevice(&m_Instance, kFeatureLevel10_0, true, c.Width, c.Height), E_INVALIDARG);
    }
    // Sizes are checked before a device exists, so the handler has not run.
    EXPECT_EQ(m_Log.Calls, 0);
    EXPECT_EQ(FrameworkGetDevice(&m_Instance), nullptr);

    // A feature level the device does not offer.
    EXPECT_EQ(FrameworkCreateDevice(&m_Instance, 0xF000, true, 64, 64), DXUTERR_CREATINGDEVICE);
    EXPECT_EQ(m_Log.Calls, 0);

    m_Log.Answer = E_FAIL;
    // The caller gets a code for the failed stage, not the E_FAIL that the handler returned.
    EXPECT_EQ(FrameworkCreateDevice(&m_Instance, kFeatureLevel10_0, true, 64, 64), static_cast<Result>(0x80040907u));
    // The count is for the whole test, so 1 also shows that none of the earlier refusals reached
    // the handler.
    EXPECT_EQ(m_Log.Calls, 1);
    EXPECT_EQ(FrameworkGetDevice(&m_Instance), nullptr);
    EXPECT_EQ(FrameworkGetContext(&m_Instance), nullptr);
    EXPECT_EQ(FrameworkGetSwapChain(&m_Instance), nullptr);
    EXPECT_EQ(FrameworkGetDepthStencilView(&m_Instance), nullptr);
    DeviceSettings settings;
    // Settings can still be read after a failure; the driver type goes back to Unknown, so the
    // call succeeding does not mean that a device exists.
    ASSERT_EQ(FrameworkGetDeviceSettings(&m_Instance, &settings), S_OK);
    EXPECT_EQ(settings.DriverType, DriverType::Unknown);

    // The next attempt on the same instance works.
    m_Log.Answer = S_OK;
    // The window from before the failures is still there, so only the device has to be created
    // again.
    EXPECT_EQ(FrameworkCreateDevice(&m_Instance, kFeatureLevel10_0, true, 64, 64), S_OK);
    ExpectTargetsBound(64, 64);
}

TEST_F(Framework, TestOptionsFailAtTheChosenPoints) {
    FrameworkTestOptions options;
    options.FailDeviceCreation = true;
    FrameworkSetTestOptions(&m_Instance, options);
    // Device creation fails before the handler's turn, which keeps the count at 0; the view
    // failure below comes after it and makes the count 1.
    EXPECT_EQ(BringUp(32, 32), DXUTERR_CREATINGDEVICE);
    EXPECT_EQ(m_Log.Calls, 0);

    // Views fail after the handler succeeded: the device the handler saw is released.
    options = FrameworkTestOptions{};
    options.FailViewCreation = true;
    FrameworkSetTestOptions(&m_Instance, options);
    EXPECT_EQ(BringUp(32, 32), DXUTERR_CREATINGDEVICEOBJECTS);
    EXPECT_EQ(m_Log.Calls, 1);
    EXPECT_EQ(FrameworkGetDevice(&m_Instance), nullptr);

    // Starting from default options clears the previous failure flag, which would otherwise fail
    // this bring-up too.
    options = FrameworkTestOptions{};
    options.ReportedDriverType = DriverType::Hardware;
    FrameworkSetTestOptions(&m_Instance, options);
    ASSERT_EQ(BringUp(32, 32), S_OK);
    DeviceSettings settings;
    ASSERT_EQ(FrameworkGetDeviceSettings(&m_Instance, &settings), S_OK);
    EXPECT_EQ(settings.DriverType, DriverType::Hardware);
}

TEST_F(Framework, ResizeReplacesAndRebindsTheBuffers) {
    ASSERT_EQ(BringUp(320, 240), S_OK);
    // This reference keeps the old texture alive across the resize, so its description can still
    // be read afterwards.
    Ref<Texture2D> oldBackBuffer;
    ASSERT_EQ(FrameworkGetSwapChain(&m_Instance)->GetBuffer(0, &oldBackBuffer), S_OK);

    ASSERT_EQ(FrameworkResizeBuffers(&m_Instance, 1920, 1080), S_OK);
    ExpectTargetsBound(1920, 1080);
    EXPECT_EQ(oldBackBuffer->GetDesc().Width, 320u); // a handle taken before stays valid
    DeviceSettings settings;
    ASSERT_EQ(FrameworkGetDeviceSettings(&m_Instance, &settings), S_OK);
    EXPECT_EQ(settings.BackBufferWidth, 1920u);
    // Resizing keeps the device, so the created handler does not run a second time.
    EXPECT_EQ(m_Log.Calls, 1);

    // Refused sizes and failed view creation keep the current buffers bound.
    EXPECT_EQ(FrameworkResizeBuffers(&m_Instance, 0, 1080), E_INVALIDARG);
    EXPECT_EQ(FrameworkResizeBuffers(&m_Instance, 16385, 1), E_INVALIDARG);
    FrameworkTestOptions options;
    options.FailViewCreation = true;
    FrameworkSetTestOptions(&m_Instance, options);
    // The new views must succeed before the old ones are let go: after this failed change to 640 x
    // 480, the 1920 x 1080 set is still bound in full.
    EXPECT_TRUE(Failed(FrameworkResizeBuffers(&m_Instance, 640, 480)));
    ExpectTargetsBound(1920, 1080);

    // The size is valid here, so E_FAIL comes from the instance having no device to resize.
    FrameworkInstance bare;
    EXPECT_EQ(FrameworkResizeBuffers(&bare, 64, 64), E_FAIL);
}

// Each thread marks its own depth buffer with its index and reads it back, so state shared between
// instances would show up as another thread's number.
TEST(FrameworkThreads, InstancesOnSeveralThreadsWorkIndependently) {
    constexpr int kThreads = 8;
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &succeeded] {
            for (int round = 0; round < 3; ++round) {
                FrameworkInstance instance;
                // Sizes differ by thread and by round: thread 7 in round 2 uses 72 x 10. Buffers
                // mixed up between instances would then also differ in shape.
                const int32_t width = 16 + 8 * t, height = 8 + round;
                // A failed step returns without counting, so the total checked after the joins
                // falls short.
                if (Failed(FrameworkCreateWindow(&instance, L"t", width, height, nullptr, nullptr, nullptr, 0, 0)) ||
                    Failed(FrameworkCreateDevice(&instance, kFeatureLevel10_0, true, width, height)))
                    return;
                // Each thread clears its own depth buffer and reads it back.
                Device* device = FrameworkGetDevice(&instance);
                DeviceContext* context = FrameworkGetContext(&instance);
                // Only the stencil is cleared; the index runs from 0 to 7 and fits its 8 bits.
                context->ClearDepthStencilView(FrameworkGetDepthStencilView(&instance), kClearStencil, 0.0f,
                                               static_cast<uint8_t>(t));
                Texture2DDesc desc;
                desc.Width = static_cast<uint32_t>(width);
                desc.Height = static_cast<uint32_t>(height);
                desc.Format = Format::D24UnormS8Uint;
                // The depth buffer is read through a staging texture of the same size and format,
                // since a copy needs matching resources and only the staging one is made for CPU
                // reads.
                desc.Usage = Usage::Staging;
                desc.CPUAccessFlags = kCpuAccessRead;
                Ref<Texture2D> staging;
                if (Failed(device->CreateTexture2D(desc, nullptr, &staging))) return;
                auto* dsv = static_cast<cpu::CpuDepthStencilView*>(FrameworkGetDepthStencilView(&instance));
                context->CopyResource(staging.Get(), dsv->Texture());
                MappedSubresource mapped;
                if (Failed(context->Map(staging.Get(), 0, MapType::Read, 0, &mapped))) return;
                // Each texel is 32 bits with depth in the low 24 and stencil in the top 8, so on a
                // little-endian machine byte 3 is the first texel's stencil.
                const uint8_t stencil = static_cast<const uint8_t*>(mapped.pData)[3];
                context->Unmap(staging.Get(), 0);
                if (stencil != t) return;
            }
            // Reached once per thread, after all three rounds have passed.
            ++succeeded;
        });
    }
    // The threads hold a reference to the counter, and destroying a joinable std::thread ends the
    // process, so the joins must come before the check and the end of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(succeeded.load(), kThreads);
}

} // namespace
} // namespace lumivo::device
