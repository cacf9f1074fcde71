// Media-file search: candidate order, directories skipped, case-insensitive file
// names, argument and capacity limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "device/DeviceTypes.h"
#include "device/WideText.h"
#include "framework/MediaSearch.h"
#include "framework/ProcessInfo.h"

namespace lumivo::device {
namespace {

namespace fs = std::filesystem;

// Places files in a temporary directory tree and checks which one the search picks and how it
// spells the path. The fixture makes the tree, moves the process into its deepest directory and
// passes a made-up executable path, so both starting points of the search are under the test's
// control. Tests create files, call the search through a helper and read the shared output buffer.
// The last test uses the real executable's directory instead. The current directory belongs to the
// whole process, so these tests cannot share it with other threads.
std::wstring Wide(const std::string& s) {
    std::wstring w;
    EXPECT_TRUE(Utf8ToWide(s, &w));
    return w;
}

// The temporary stream closes at the end of its statement, so the file is complete on return.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// A tree with a pretend executable at <root>/app/bin/tool and the current directory
// at <root>/work/a/b/c; restores the real current directory afterwards.
class MediaSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/lumivo-media-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        m_ExeDir = (m_Root / "app" / "bin").string();
        m_Cwd = m_Root / "work" / "a" / "b" / "c";
        fs::create_directories(m_ExeDir);
        fs::create_directories(m_Cwd);
        m_SavedCwd = fs::current_path();
        fs::current_path(m_Cwd);
    }
    void TearDown() override {
        // Leave the tree before deleting it, or the process would be left in a directory that no
        // longer exists.
        fs::current_path(m_SavedCwd);
        fs::remove_all(m_Root);
    }

    Result Find(const wchar_t* name, int32_t capacity = 260) {
        // The '#' fill shows which elements the search wrote. At least one element is kept so that
        // the buffer pointer stays usable for a capacity of zero or less.
        m_Out.assign(capacity > 0 ? capacity : 1, L'#');
        return FindMediaFileFrom(m_ExeDir + "/tool", m_Out.data(), capacity, name);
    }
    std::wstring Out() const { return m_Out.data(); }

    fs::path m_Root, m_Cwd, m_SavedCwd;
    std::string m_ExeDir;
    std::vector<wchar_t> m_Out;
};

TEST_F(MediaSearch, EachPlaceIsFoundAndReportedAsFormed) {
    struct Case {
        const char* What;
        std::string File; // relative to the root
        std::string Expected;
    };
    const std::string x = "EXE";
    const Case cases[] = {
        {"current directory", "work/a/b/c/p.png", "p.png"},
        {"parent", "work/a/b/p.png", "../p.png"},
        {"grandparent", "work/a/p.png", "../../p.png"},
        {"executable directory", "app/bin/p.png", x + "/p.png"},
        {"beside the executable directory", "app/p.png", x + "/../p.png"},
        {"named after the executable", "app/tool/p.png", x + "/../tool/p.png"},
        {"two up, named after the executable", "tool/p.png", x + "/../../tool/p.png"},
        {"media below the current directory", "work/a/b/c/media/p.png", "media/p.png"},
        {"media two up", "work/a/media/p.png", "../../media/p.png"},
        {"media of the executable", "app/bin/media/p.png", x + "/media/p.png"},
        {"walk up from the current directory", "work/p.png", "ROOT/work/p.png"},
        {"walk up, media", "work/media/p.png", "ROOT/work/media/p.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Touch(m_Root / c.File);
        std::string expected = c.Expected;
        // Swaps the marker for the real directory: "EXE/../p.png" becomes the executable directory
        // followed by "/../p.png". The dots stay, since paths are reported as formed.
        if (expected.rfind("EXE", 0) == 0) expected = m_ExeDir + expected.substr(3);
        if (expected.rfind("ROOT", 0) == 0) expected = m_Root.string() + expected.substr(4);
        EXPECT_EQ(Find(L"p.png"), S_OK);
        EXPECT_EQ(Out(), Wide(expected));
        // Removed before the next case, so only one candidate exists at a time.
        fs::remove(m_Root / c.File);
    }
}

TEST_F(MediaSearch, EarlierCandidatesWinAndDirectoriesDoNotCount) {
    Touch(m_Cwd / "p.png");
    Touch(fs::path(m_ExeDir) / "media" / "p.png");
    EXPECT_EQ(Find(L"p.png"), S_OK);
    EXPECT_EQ(Out(), L"p.png");

    fs::remove(m_Cwd / "p.png");
    // A directory now has the wanted name in the first place searched, and the search must go on
    // to the media file.
    fs::create_directories(m_Cwd / "p.png");
    EXPECT_EQ(Find(L"p.png"), S_OK);
    EXPECT_EQ(Out(), Wide(m_ExeDir + "/media/p.png"));
}

TEST_F(MediaSearch, FileNamesMatchWithoutCaseWhenNoExactNameExists) {
    Touch(fs::path(m_ExeDir) / "media" / "Particle-2.png");
    EXPECT_EQ(Find(L"particle-2.PNG"), S_OK);
    EXPECT_EQ(Out(), Wide(m_ExeDir + "/media/Particle-2.png"));

    // An exact name anywhere beats a case-insensitive one earlier in the order.
    Touch(m_Cwd / "snow.png");
    Touch(fs::path(m_ExeDir) / "media" / "SNOW.png");
    EXPECT_EQ(Find(L"SNOW.png"), S_OK);
    EXPECT_EQ(Out(), Wide(m_ExeDir + "/media/SNOW.png"));
    // Neither file has this exact spelling, so search order decides and the current directory
    // wins.
    EXPECT_EQ(Find(L"Snow.Png"), S_OK);
    EXPECT_EQ(Out(), L"snow.png");
}

TEST_F(MediaSearch, NotFoundHandsBackTheName) {
    EXPECT_EQ(Find(L"missing.png"), DXUTERR_MEDIANOTFOUND);
    EXPECT_EQ(Out(), L"missing.png");
}

TEST_F(MediaSearch, ArgumentsAndCapacityAreRespected) {
    // Refused arguments leave out untouched.
    EXPECT_EQ(Find(nullptr), E_INVALIDARG);
    EXPECT_EQ(m_Out[0], L'#');
    EXPECT_EQ(Find(L""), E_INVALIDARG);
    EXPECT_EQ(m_Out[0], L'#');
    // The name and its terminator need 9 elements, yet 9 is refused while 10 is accepted below.
    EXPECT_EQ(Find(L"abcd.png", 9), E_INVALIDARG);
    EXPECT_EQ(m_Out[0], L'#');
    EXPECT_EQ(FindMediaFileFrom(m_ExeDir + "/tool", nullptr, 260, L"abcd.png"), E_INVALIDARG);

    // Exactly enough room for the name and its terminator.
    Touch(m_Cwd / "abcd.png");
    ASSERT_EQ(Find(L"abcd.png", 10), S_OK);
    EXPECT_EQ(Out(), L"abcd.png");
    // The terminator is at index 8, so this element must be untouched.
    EXPECT_EQ(m_Out[9], L'#');

    // A place whose path does not fit is skipped, and a name that does not fit is not
    // handed back truncated.
    fs::remove(m_Cwd / "abcd.png");
    Touch(fs::path(m_ExeDir) / "media" / "abcd.png");
    EXPECT_EQ(Find(L"abcd.png", 10), DXUTERR_MEDIANOTFOUND);
    EXPECT_EQ(Out(), L"abcd.png");
    EXPECT_EQ(Find(L"a-long-file-name.png", 10), DXUTERR_MEDIANOTFOUND);
    EXPECT_EQ(Out(), L"");
}

TEST_F(MediaSearch, TheRealExecutableDirectoryIsSearchedFromElsewhere) {
    const fs::path media = fs::path(DirectoryOf(ExecutablePath())) / "media";
    // True only if the directory was made here; one that already existed is left in place.
    const bool created = fs::create_directories(media);
    // The process id keeps test runs that overlap from using the same file.
    const std::string name = "lumivo-search-test-" + std::to_string(getpid()) + ".png";
    Touch(media / name);
    wchar_t out[4096];
    const Result r = FrameworkFindMediaFile(out, 4096, Wide(name).c_str());
    fs::remove(media / name);
    if (created) fs::remove(media);
    EXPECT_EQ(r, S_OK);
    EXPECT_EQ(std::wstring(out), Wide((media / name).string()));
}

} // namespace
} // namespace lumivo::device
