// Bring-up: once per system, on demand, the non-hardware question, recovery from
// failures, textures found through the media search, and many engines at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "effect/LumivoBase.h"
#include "framework/Framework.h"
#include "framework/PlatformPrompt.h"

namespace {

using lumivo::LumivoBase;
using lumivo::device::PromptAnswer;

// Drives whole LumivoBase objects through bring-up and checks their state from outside:
// initialised or not, which framework they hold, device size and filled texture slots. Most tests
// make their own system and set it up before Initialize, since frame, settings and factory are
// read during bring-up. The question test instead swaps in a prompt that counts its calls and
// answers from a flag. That answer is shared by the whole process, so the test depends on what ran
// before it.
std::atomic<int> g_Questions{0};
std::atomic<bool> g_AnswerYes{true};

PromptAnswer CountingPrompt(const wchar_t*, const wchar_t*, lumivo::device::PromptButtons, lumivo::device::PromptIcon) {
    ++g_Questions;
    return g_AnswerYes ? PromptAnswer::Yes : PromptAnswer::No;
}

TEST(BringUp, SecondInitializeCreatesNothingAndSeekBringsUpOnDemand) {
    LumivoBase system;
    EXPECT_FALSE(system.IsInitialized());
    // Seeking alone has to bring the system up. The later Initialize then returns 0 and must keep
    // the same framework object.
    system.SeekTo(0.5);
    ASSERT_TRUE(system.IsInitialized());
    const auto* framework = system.Framework();
    EXPECT_EQ(system.Initialize(), 0);
    EXPECT_EQ(system.Framework(), framework);
}

TEST(BringUp, HiddenWindowIsTitledAfterTheHostExecutable) {
    LumivoBase system;
    ASSERT_EQ(system.Initialize(), 0);
    const lumivo::device::FrameworkWindow* window = lumivo::device::FrameworkGetWindow(system.Framework());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ClassName, L"Direct3DWindowClass");
    const std::wstring prefix = L"LumivoSystem_lumivo_tests_";
    ASSERT_EQ(window->Title.compare(0, prefix.size(), prefix), 0);
    unsigned milliseconds = 0, draw = 0;
    // What follows the prefix must be two numbers joined by an underscore, such as 417_20533. The
    // return value 2 says that both were read.
    EXPECT_EQ(std::swscanf(window->Title.c_str() + prefix.size(), L"%u_%u", &milliseconds, &draw), 2);
    EXPECT_LT(milliseconds, 1000u);
    EXPECT_LT(draw, 32768u);
}

TEST(BringUp, DeviceIsCreatedAtTheFrameSize) {
    LumivoBase system;
    system.SetOutputFrame(nullptr, 1920, 1080, 0);
    ASSERT_EQ(system.Initialize(), 0);
    EXPECT_EQ(system.DeviceWidth(), 1920);
    EXPECT_EQ(system.DeviceHeight(), 1080);
    // The first projection entry is divided by the aspect ratio: 2.4142134 / 1.7778 is about 1.358
    // for 1920 x 1080.
    EXPECT_NEAR(system.Camera()->ProjectionMatrix()[0], 2.4142134f / (1920.0f / 1080.0f), 1e-6);
}

TEST(BringUp, FramesBeyondTheDeviceLimitFailClearly) {
    LumivoBase system;
    system.SetOutputFrame(nullptr, 16385, 16, 0);
    EXPECT_EQ(system.Initialize(), lumivo::E_INVALIDARG);
    EXPECT_FALSE(system.IsInitialized());
}

TEST(BringUp, FailureAfterOurObjectsExistStartsOverCleanly) {
    LumivoBase system;
    bool failOnce = true;
    // The factory runs once for each bring-up attempt. Its first framework is told to fail at view
    // creation and later ones are normal, so the second Initialize can succeed only if it asks for
    // a new framework.
    system.SetFrameworkFactory([&failOnce] {
        auto framework = std::make_unique<lumivo::device::FrameworkInstance>();
        if (failOnce) {
            lumivo::device::FrameworkTestOptions options;
            options.FailViewCreation = true;
            lumivo::device::FrameworkSetTestOptions(framework.get(), options);
        }
        failOnce = false;
        return framework;
    });
    EXPECT_LT(system.Initialize(), 0);
    EXPECT_FALSE(system.IsInitialized());
    // The failed framework must be dropped, or the retry would carry on with a half-built one.
    EXPECT_EQ(system.Framework(), nullptr);
    EXPECT_EQ(system.Initialize(), 0);
    system.SeekTo(1.0);
    EXPECT_TRUE(system.IsInitialized());
}

TEST(BringUp, TexturesAreLoadedBySlotAndCount) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "lumivo-bringup-textures";
    fs::create_directories(dir);
    // Minimal 1x1 BMP (24-bit).
    const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40,  0,   0, 0, 1, 0,
                                 0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,   0,   0, 0, 0, 0,
                                 0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 255, 128, 0, 0};
    for (const char* name : {"a.bmp", "c.bmp"})
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    const std::wstring a = (dir / "a.bmp").wstring(), b = (dir / "missing.bmp").wstring(),
                       c = (dir / "c.bmp").wstring();

    struct Case {
        int32_t count;
        const wchar_t* names[3];
        bool slots[3];
        bool loaded;
    };
    // The count limits which names are used, yet a count of 0 still loads the first. A missing
    // file leaves its own slot empty without stopping the later ones. TextureLoaded follows slot 0
    // here: in the third row slots 1 and 2 are filled, but the empty first name makes it false.
    const Case cases[] = {
        {1, {a.c_str(), c.c_str(), c.c_str()}, {true, false, false}, true},
        {3, {a.c_str(), b.c_str(), c.c_str()}, {true, false, true}, true},
        {3, {L"", a.c_str(), c.c_str()}, {false, true, true}, false},
        {0, {a.c_str(), a.c_str(), a.c_str()}, {true, false, false}, true},
    };
    for (const Case& k : cases) {
        LumivoBase system;
        EffectSettings s;
        s.TextureCount = k.count;
        // The names point into the strings and literals above, which outlive each system.
        s.Texture0 = k.names[0];
        s.Texture1 = k.names[1];
        s.Texture2 = k.names[2];
        system.SetSettings(&s);
        ASSERT_EQ(system.Initialize(), 0);
        EXPECT_EQ(system.TextureLoaded(), k.loaded) << k.count;
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(system.HasTexture(slot), k.slots[slot]) << k.count << slot;
    }
    fs::remove_all(dir);
}

TEST(BringUp, ManyEnginesOnManyThreadsEachSucceedOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&failures, i] {
            LumivoBase system;
            // Eight threads over seven types, so the last one wraps round to type 0 and two
            // engines share it.
            system.SetEffectType(i % 7);
            // A thread adds at most one failure, because the second call is skipped when the first
            // fails. The count is compared only after all threads have joined.
            if (system.Initialize() != 0 || system.Initialize() != 0) ++failures;
            system.SeekTo(0.5 + i * 0.1);
            system.Render();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// Runs last in this file: it changes the process-wide question state.
TEST(BringUpQuestion, NoAsksAgainAndYesIsRemembered) {
    // The question may already have been answered by an earlier test of this process;
    // this test only sees its own engines when it is the first to bring one up.
    auto previous = lumivo::device::SetPlatformPrompt(&CountingPrompt);
    g_Questions = 0;
    g_AnswerYes = false;
    LumivoBase first;
    const LumivoResult declined = first.Initialize();
    // No counted question means that an answer was already remembered, so nothing about asking can
    // be observed any more.
    if (g_Questions.load() == 0) {
        GTEST_SKIP() << "the question was answered earlier in this process";
    }
    EXPECT_EQ(declined, lumivo::DXUTERR_CREATINGDEVICEOBJECTS);
    EXPECT_EQ(first.Initialize(), lumivo::DXUTERR_CREATINGDEVICEOBJECTS);
    // Each declined attempt asks once, so a No is not remembered.
    EXPECT_EQ(g_Questions.load(), 2);
    g_AnswerYes = true;
    EXPECT_EQ(first.Initialize(), 0);
    LumivoBase second;
    EXPECT_EQ(second.Initialize(), 0);
    // The Yes was the third question. The second engine starts without asking, so the count stays
    // at 3.
    EXPECT_EQ(g_Questions.load(), 3);
    lumivo::device::SetPlatformPrompt(previous);
}

} // namespace
