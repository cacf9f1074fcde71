// The shared library as a host sees it: loaded with dlopen, exactly the two entry points
// of the public interface and our extension's GetLumivoEngineExt.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "lumivo/ILumivoEngine.h"

namespace {

// Runs nm through a shell and keeps the last field of each output line. The quotes let a path with
// spaces through. If the pipe can't be opened the set is empty, which fails the caller's
// comparison.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
    std::set<std::string> names;
    const std::string command = std::string("nm -D --defined-only '") + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // The name follows the last space: "0000000000001139 T GetLumivoEngine" gives
        // "GetLumivoEngine". A line without spaces is kept whole.
        const size_t space = text.rfind(' ');
        names.insert(space == std::string::npos ? text : text.substr(space + 1));
    }
    pclose(pipe);
    return names;
}

TEST(Exports, LibraryExportsExactlyTheTwoEntryPointsAndTheExtension) {
    std::set<std::string> symbols = DefinedDynamicSymbols(LUMIVO_LIBRARY_PATH);
    // Version-script nodes show up as absolute symbols; they are not code.
    for (auto it = symbols.begin(); it != symbols.end();)
        it = it->rfind("LUMIVO", 0) == 0 ? symbols.erase(it) : ++it;
    // Whole sets are compared, so an extra export fails the test just as a missing one does.
    EXPECT_EQ(symbols, (std::set<std::string>{"GetLumivoEngine", "ReleaseLumivoEngine", "GetLumivoEngineExt"}));
}

TEST(Exports, HostCreatesAndReleasesEnginesThroughDlopen) {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // rather than a later call.
    void* library = dlopen(LUMIVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto get = reinterpret_cast<ILumivoEngine* (*)()>(dlsym(library, "GetLumivoEngine"));
    auto release = reinterpret_cast<int32_t (*)(ILumivoEngine*)>(dlsym(library, "ReleaseLumivoEngine"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(release, nullptr);

    ILumivoEngine* a = get();
    ILumivoEngine* b = get();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a, b);
    // Only a is changed, here and by SetDuration below; b's differing values show that engines
    // share neither settings nor duration.
    a->SetEffectType(6);
    EffectSettings sa, sb;
    a->GetSettings(&sa);
    b->GetSettings(&sb);
    EXPECT_EQ(sa.ParticleCount, 5000);
    EXPECT_EQ(sb.ParticleCount, 100);
    a->SetDuration(12.5);
    EXPECT_EQ(a->GetDuration(), 12.5);
    EXPECT_EQ(b->GetDuration(), 0.0);

    EXPECT_EQ(release(a), 0);
    EXPECT_EQ(release(b), 0);
    EXPECT_EQ(release(nullptr), 0);
    // Unload last: the engines' code lives in the library, so both must be released before it
    // goes.
    dlclose(library);
}

} // namespace
