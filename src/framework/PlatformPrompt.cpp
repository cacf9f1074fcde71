// Replaceable platform prompt and its headless default.
#include "framework/PlatformPrompt.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "device/WideText.h"

namespace lumivo::device {
namespace {

std::atomic<PromptFunction> g_PromptFunction{&DefaultPlatformPrompt};
std::atomic<bool> g_DefaultPromptWritten{false};

// The note is for someone looking into a run (LUMIVO_LOG=1); every other run would see an
// alarming question no one can answer on each start.
bool NotesWanted() {
    const char* log = std::getenv("LUMIVO_LOG");
    return log && *log && std::string(log) != "0";
}

} // namespace

PromptAnswer DefaultPlatformPrompt(const wchar_t* caption, const wchar_t* text, PromptButtons buttons,
                                   PromptIcon icon) {
    (void)icon;
    if (NotesWanted() && !g_DefaultPromptWritten.exchange(true)) {
        const std::string c = WideToUtf8Lossy(caption ? caption : L"");
        const std::string t = WideToUtf8Lossy(text ? text : L"");
        std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
        std::fflush(stderr);
    }
    return buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
}

PromptAnswer PlatformPrompt(const wchar_t* caption, const wchar_t* text, PromptButtons buttons, PromptIcon icon) {
    const PromptFunction fn = g_PromptFunction.load(std::memory_order_acquire);
    return fn(caption ? caption : L"", text ? text : L"", buttons, icon);
}

PromptFunction SetPlatformPrompt(PromptFunction fn) {
    return g_PromptFunction.exchange(fn ? fn : &DefaultPlatformPrompt, std::memory_order_acq_rel);
}

} // namespace lumivo::device
