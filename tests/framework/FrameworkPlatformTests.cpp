// Platform pieces under the framework: wide-text conversion, process facts, the
// replaceable prompt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "device/WideText.h"
#include "framework/PlatformPrompt.h"
#include "framework/ProcessInfo.h"

namespace lumivo::device {
namespace {

// Checks the conversions, path helpers, clocks and prompt hook that the rest of the framework
// stands on. The text test goes from wide to UTF-8 and back, then feeds malformed input and
// expects the output string to stay as it was. The process tests compare path functions with fixed
// strings and with the running binary. The prompt tests swap a process-wide function pointer, so
// the first one puts the earlier function back before it checks the default.
TEST(WideText, RoundTripsEveryPlaneAndRefusesInvalidText) {
    // One character for each UTF-8 length: 1, 2, 3 and 4 bytes. The count check below holds
    // because wchar_t is 32 bits wide here, so U+1F600 is one element.
    const std::wstring text = L"a\u00e9\u20ac\U0001F600/Snow.PNG";
    std::string utf8;
    ASSERT_TRUE(WideToUtf8(text, &utf8));
    EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80/Snow.PNG");
    std::wstring back;
    ASSERT_TRUE(Utf8ToWide(utf8, &back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(Utf8CodePointCount(utf8), text.size());

    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    const wchar_t tooLarge[] = {static_cast<wchar_t>(0x110000), 0};
    std::string unchanged = "keep";
    EXPECT_FALSE(WideToUtf8(surrogate, &unchanged));
    EXPECT_FALSE(WideToUtf8(tooLarge, &unchanged));
    EXPECT_EQ(unchanged, "keep");
    EXPECT_EQ(WideToUtf8Lossy(surrogate), "a\xEF\xBF\xBD");

    // In order: a stray continuation byte, a lead byte alone, overlong forms of '/' in two and
    // three bytes, the surrogate U+D800, U+110000, a five-byte form, and a sequence cut short
    // after valid text.
    for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF8\x88\x80\x80\x80", "ab\xE2\x82"}) {
        SCOPED_TRACE(bad);
        std::wstring out = L"keep";
        EXPECT_FALSE(Utf8ToWide(bad, &out));
        EXPECT_EQ(out, L"keep");
    }
}

TEST(ProcessInfo, NamesTheRunningExecutable) {
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
    EXPECT_EQ(DirectoryOf("/opt/Video Editor/editor.bin"), "/opt/Video Editor");
    EXPECT_EQ(DirectoryOf("/editor"), "/");
    EXPECT_EQ(DirectoryOf("editor"), "");
    // Only a dot inside the last component starts an extension, and a leading dot does not.
    EXPECT_EQ(BaseNameOf("/opt/Video Editor.exe"), "Video Editor");
    EXPECT_EQ(BaseNameOf("/opt/a.b/melt"), "melt");
    EXPECT_EQ(BaseNameOf("/opt/.hidden"), ".hidden");
    std::wstring expected;
    ASSERT_TRUE(Utf8ToWide(BaseNameOf(path), &expected));
    EXPECT_EQ(ExecutableBaseName(), expected);
    EXPECT_EQ(ExecutableBaseName(3), expected.substr(0, 3));
}

TEST(ProcessInfo, ClocksGiveMillisecondFields) {
    for (int i = 0; i < 100; ++i)
        EXPECT_LT(UtcMilliseconds(), 1000u);
    const uint32_t before = MonotonicMilliseconds();
    usleep(20000);
    const uint32_t elapsed = MonotonicMilliseconds() - before; // wraps like a 32-bit tick counter
    // One millisecond of slack under the 20 ms sleep; the upper bound is loose because a busy
    // machine may wake the thread late.
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 10000u);
}

std::atomic<int> g_Asked{0};
PromptAnswer AnswerNo(const wchar_t* caption, const wchar_t*, PromptButtons buttons, PromptIcon icon) {
    // Counts only when the arguments arrive unchanged, so the test's count of 1 also proves they
    // were passed through.
    if (std::wstring(caption) == L"Warning" && buttons == PromptButtons::YesNo && icon == PromptIcon::Warning)
        ++g_Asked;
    return PromptAnswer::No;
}

TEST(PlatformPrompt, AnInstalledFunctionAnswersUntilReplaced) {
    const PromptFunction original = SetPlatformPrompt(&AnswerNo);
    EXPECT_EQ(PlatformPrompt(L"Warning", L"continue?", PromptButtons::YesNo, PromptIcon::Warning), PromptAnswer::No);
    EXPECT_EQ(g_Asked.load(), 1);
    // The setter returns the function it replaces, and null selects the default, as the next line
    // confirms.
    EXPECT_EQ(SetPlatformPrompt(nullptr), &AnswerNo);
    EXPECT_EQ(SetPlatformPrompt(original), &DefaultPlatformPrompt);

    // The default never blocks: it answers the affirmative button.
    EXPECT_EQ(DefaultPlatformPrompt(L"Warning", L"continue?", PromptButtons::YesNo, PromptIcon::Warning),
              PromptAnswer::Yes);
    EXPECT_EQ(DefaultPlatformPrompt(L"Error", nullptr, PromptButtons::Ok, PromptIcon::Error), PromptAnswer::Ok);
}

// No one can answer a headless run: the question is written only when notes are asked for,
// and then once per process.
TEST(PlatformPrompt, TheDefaultIsSilentUnlessNotesAreAskedFor) {
    // The silent settings go first: after the question has been written once, silence would prove
    // nothing.
    for (const char* setting : {"", "0"}) {
        ::setenv("LUMIVO_LOG", setting, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(DefaultPlatformPrompt(L"Warning", L"continue?", PromptButtons::YesNo, PromptIcon::Warning),
                  PromptAnswer::Yes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "LUMIVO_LOG=" << setting;
    }
    ::setenv("LUMIVO_LOG", "1", 1);
    testing::internal::CaptureStderr();
    DefaultPlatformPrompt(L"Warning", L"continue?", PromptButtons::YesNo, PromptIcon::Warning);
    DefaultPlatformPrompt(L"Warning", L"continue?", PromptButtons::YesNo, PromptIcon::Warning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: continue?\n");
    ::unsetenv("LUMIVO_LOG");
}

} // namespace
} // namespace lumivo::device
