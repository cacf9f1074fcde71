// The pieces every host and tool shares: loading the engine, finding the library and the
// particle images from a module's own directory, and the lossy UTF-8 conversions of names.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EngineLibrary.h"
#include "ModulePaths.h"
#include "TransparentLayer.h"
#include "base/Utf8.h"

namespace lumivo::host {
namespace {

namespace fs = std::filesystem;

// Each test makes its own directory with a unique name, and everything in it goes when the object
// does, so nothing passes from one test to the next.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and
        // not a literal.
        std::string pattern = (fs::temp_directory_path() / "lumivo-common-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
    }
    ~TempDir() {
        // With an error_code, remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code error;
        fs::remove_all(m_Path, error);
    }
    const fs::path& Path() const { return m_Path; }
    // Creates missing parent folders and a one-byte file, enough for tests that ask whether a file
    // exists but neither a real image nor a real library. The temporary stream closes at the end
    // of its statement, so the file is complete before its path is returned.
    fs::path Touch(const fs::path& relative) const {
        const fs::path file = m_Path / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
        return file;
    }

  private:
    fs::path m_Path;
};

TEST(HostUtf8, LossyConversionsReplaceEachBadUnitAndKeepTheRest) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // One U+FFFD stands for each bad byte, not for each bad sequence: the cut-off E2 82 gives two
    // and F4 90 80 80 gives four. The literal after \x80 is split because a hex escape would
    // otherwise take the b as another digit.
    const Case cases[] = {
        {"Snow.PNG", L"Snow.PNG"},
        {"caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80", L"caf\u00e9 \u20ac\U0001F600"},
        {"a\x80"
         "b",
         L"a\uFFFDb"},                                     // stray continuation byte
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                     // overlong '/': never a separator
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},           // encoded surrogate
        {"ab\xE2\x82", L"ab\uFFFD\uFFFD"},                 // truncated at the end
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(text::Utf8ToWideLossy(c.utf8), c.wide);
    }
    const wchar_t bad[] = {L'a', static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(text::WideToUtf8Lossy(bad), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(text::WideToUtf8Lossy(L"caf\u00e9"), "caf\xC3\xA9");
}

TEST(HostPaths, LibraryCandidatesGoFromTheBuildTreeToTheSystemSearch) {
    // The two relative places are resolved against directory with their ".." folded away: "../bin"
    // gives /opt/lumivo/lib/bin and ".." gives /opt/lumivo/lib. The bare soname comes last, as
    // dlopen looks up a name without a slash in the system's own search path.
    ModuleLayout layout;
    layout.directory = "/opt/lumivo/lib/frei0r-1";
    layout.buildLibrary = "../bin";
    layout.installedLibrary = "..";
    layout.installedLibraryAbsolute = "/opt/lumivo/lib";
    layout.engineSoname = "liblumivo.so.0";
    // The installed relative and absolute places are the same file here: tried once.
    const std::vector<std::string> expected = {"/opt/lumivo/lib/bin/liblumivo.so.0", "/opt/lumivo/lib/liblumivo.so.0",
                                               "liblumivo.so.0"};
    EXPECT_EQ(EngineLibraryCandidates(layout), expected);

    // Without a directory the relative places have nothing to start from and drop out, which
    // leaves the absolute place and the bare soname.
    layout.directory.clear(); // the module's own place is unknown
    EXPECT_EQ(EngineLibraryCandidates(layout),
              (std::vector<std::string>{"/opt/lumivo/lib/liblumivo.so.0", "liblumivo.so.0"}));
}

TEST(HostPaths, MediaDirectoriesAreThoseThatExistEachOnce) {
    TempDir dir;
    fs::create_directories(dir.Path() / "share/lumivo/media");
    ModuleLayout layout;
    layout.directory = dir.Path() / "bin";
    // A path such as bin/../share resolves on disk only when bin itself exists.
    fs::create_directories(layout.directory);
    layout.buildMedia = "media"; // missing: a build tree's, not there once installed
    layout.installedMedia = "../share/lumivo/media";
    layout.installedMediaAbsolute = dir.Path() / "share/lumivo/media";
    // The relative and the absolute setting reach the same folder, so one canonical entry is
    // expected. Canonical also covers a temporary directory that is itself reached through a
    // symbolic link.
    const std::vector<fs::path> expected = {fs::canonical(dir.Path() / "share/lumivo/media")};
    EXPECT_EQ(MediaDirectories(layout), expected);
}

TEST(HostPaths, MediaIsFoundAsGivenThenInTheDirectoriesIgnoringCase) {
    TempDir dir;
    const fs::path first = dir.Path() / "first", second = dir.Path() / "second";
    dir.Touch("first/Jet2.png");
    const fs::path snow = dir.Touch("second/SNOW.png");
    const fs::path local = dir.Touch("work/mine.png");
    dir.Touch("work/sub/deep.png");
    const std::vector<fs::path> directories = {first, second};

    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process. All lookups are made before it is put
    // back and checked only afterwards, so a failing ASSERT cannot return early and leave later
    // tests in a deleted folder.
    fs::current_path(dir.Path() / "work");
    const auto mine = FindMedia("mine.png", directories);
    const auto deep = FindMedia("sub/deep.png", directories);
    const auto snowLower = FindMedia("snow.png", directories);
    const auto jet = FindMedia("Jet2.png", directories);
    const auto missing = FindMedia("second/SNOW.png", directories); // a path is not searched for
    const auto empty = FindMedia("", directories);
    fs::current_path(previous);

    // The checks below dereference these results, so the test has to stop here if one is empty.
    ASSERT_TRUE(mine && deep && snowLower && jet);
    // An index of -1 means the name was found as given, from the working directory, and the path
    // then comes back unchanged. Otherwise the index is the position in directories.
    EXPECT_EQ(mine->directoryIndex, -1);
    EXPECT_EQ(mine->path, "mine.png");
    EXPECT_EQ(deep->directoryIndex, -1);
    // The path carries the spelling on disk, SNOW.png, not the one asked for.
    EXPECT_EQ(snowLower->path, snow);
    EXPECT_EQ(snowLower->directoryIndex, 1);
    EXPECT_EQ(jet->path, first / "Jet2.png");
    EXPECT_EQ(jet->directoryIndex, 0);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(empty);
}

TEST(HostEngineLibrary, LoadsTheEngineAndNamesItsDirectory) {
    auto library = EngineLibrary::Open(LUMIVO_LIBRARY_PATH);
    EXPECT_EQ(library->Path(), LUMIVO_LIBRARY_PATH);
    {
        EngineHandle engine = library->CreateEngine();
        ASSERT_TRUE(engine);
        engine->SetDuration(3.0);
        EXPECT_EQ(engine->GetDuration(), 3.0);
    }
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this shows that
    // it is still loaded after its engine was released. The dlclose below gives back just the
    // reference taken here.
    void* handle = dlopen(LUMIVO_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ModuleDirectory(dlsym(handle, "GetLumivoEngine")), fs::canonical(LUMIVO_LIBRARY_PATH).parent_path());
    dlclose(handle);

    // The search takes the first candidate that exists and loads.
    auto found = EngineLibrary::Find({"/nonexistent/liblumivo.so.0", LUMIVO_LIBRARY_PATH});
    EXPECT_EQ(found->Path(), LUMIVO_LIBRARY_PATH);
}

TEST(HostEngineLibrary, FailuresSayWhatWasTriedInOneLine) {
    TempDir dir;
    const fs::path notLibrary = dir.Touch("liblumivo.so.0");
    // Turns the outcome into text to compare. A load that succeeds yields "no error", which fails
    // the checks below, and an exception of another type fails the test by itself.
    const auto message = [](auto load) {
        try {
            load();
        } catch (const LoadError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const std::string missing = message([&] { EngineLibrary::Open((dir.Path() / "none.so").string()); });
    EXPECT_NE(missing.find("engine library not found: "), std::string::npos) << missing;
    const std::string garbage = message([&] { EngineLibrary::Open(notLibrary.string()); });
    EXPECT_NE(garbage.find("cannot load engine library " + notLibrary.string() + ": "), std::string::npos) << garbage;
    // A real library without our entry points stops the search: it was meant as the engine.
    const std::string foreign = message([&] { EngineLibrary::Find({"/nonexistent/a.so", "libc.so.6"}); });
    EXPECT_EQ(foreign, "libc.so.6 is not a Lumivo engine library (GetLumivoEngine or ReleaseLumivoEngine is missing)");
    const std::string none = message([&] { EngineLibrary::Find({"/nonexistent/a.so", "liblumivo-none.so.0"}); });
    EXPECT_NE(none.find("cannot find the engine library (tried /nonexistent/a.so, liblumivo-none.so.0)"),
              std::string::npos)
        << none;
    for (const std::string& text : {missing, garbage, foreign, none})
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

// Straight alpha on stored values: exact over black and white for the normal blend, and an
// additive pixel keeps its hue with the brightest channel setting alpha.
TEST(HostTransparentLayer, DerivesAlphaFromTheChannelThatChangesLeast) {
    const uint8_t black[] = {0, 0, 0, 255, 40, 60, 80, 255, 30, 90, 200, 255, 7, 7, 7, 255};
    const uint8_t white[] = {255, 255, 255, 255, 140, 160, 180, 255, 255, 255, 255, 255, 7, 7, 7, 255};
    uint8_t layer[16];
    // Alpha is 255 less the smallest difference between white and black, and colour is the value
    // over black divided by alpha. Second pixel: 255 - 100 = 155 and 40 * 255 / 155 rounds to 66.
    // Third: the differences are 225, 165 and 55, so alpha is 200 and 30 becomes 38.
    DeriveLayer(black, white, 4, layer);
    const uint8_t expected[] = {0,  0,   0,   0,    // nothing drawn
                                66, 99,  132, 155,  // normal: 100 of 255 show through
                                38, 115, 255, 200,  // additive: blue sets alpha
                                7,  7,   7,   255}; // opaque
    EXPECT_EQ(std::vector<uint8_t>(layer, layer + 16), std::vector<uint8_t>(expected, expected + 16));
    uint8_t rgba[16];
    DeriveLayer(black, white, 4, rgba, LayerSpace::Display, ChannelOrder::Rgba);
    // Rgba swaps the first and third bytes of each pixel.
    EXPECT_EQ(rgba[4], layer[6]);
    EXPECT_EQ(rgba[6], layer[4]);

    // Over a picture with alpha of its own: nothing drawn leaves it as it was, colour and all.
    const uint8_t below[] = {10, 20, 30, 0, 10, 20, 30, 128, 10, 20, 30, 255, 10, 20, 30, 64};
    uint8_t out[16];
    CompositeOver(layer, below, 4, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(below, below + 4));
    // The picture's alpha counts for the 100 of 255 the layer lets through; adding 127 rounds to
    // nearest: 155 + 50 = 205.
    EXPECT_EQ(out[7], 155 + (128 * 100 + 127) / 255);
    EXPECT_EQ(out[11], 255);
    EXPECT_EQ(std::vector<uint8_t>(out + 12, out + 16), std::vector<uint8_t>({7, 7, 7, 255}));
}

// In linear light the layer of a normal-blend preset reproduces the engine's own composite
// over any background up to the rounding of its 8 bits.
TEST(HostTransparentLayer, InLinearLightTheNormalBlendIsExactUpToRounding) {
    const int width = 128, height = 96;
    const size_t pixels = size_t(width) * height;
    auto library = EngineLibrary::Open(LUMIVO_LIBRARY_PATH);
    for (int preset : {2, 3, 4}) { // Jet, Bubbles, Snow
        SCOPED_TRACE(preset);
        EngineHandle engine = library->CreateEngine();
        engine->SetEffectType(preset);
        engine->SetAspectRatio(4, 3);
        std::vector<uint8_t> frame(pixels * 4), scratch;
        engine->SetOutputFrame(frame.data(), width, height, 0);
        ASSERT_EQ(engine->Initialize(), 0);
        engine->SeekTo(2.5);
        RenderLayer(*engine, frame.data(), pixels, scratch, LayerSpace::Linear);
        // RenderLayer leaves its result in frame, which is overwritten with backgrounds below, so
        // the layer is copied out first.
        const std::vector<uint8_t> layer = frame;
        size_t drawn = 0;
        for (size_t i = 0; i < pixels; ++i)
            drawn += layer[i * 4 + 3] != 0;
        // An empty layer would match every background trivially, so at least a fiftieth of the
        // pixels must be drawn.
        EXPECT_GT(drawn, pixels / 50);

        for (int background = 0; background < 3; ++background) {
            std::vector<uint8_t> picture(pixels * 4);
            for (size_t i = 0; i < pixels; ++i) {
                for (int c = 0; c < 3; ++c)
                    picture[i * 4 + c] = background == 0   ? 128
                                         : background == 1 ? 30
                                                           : uint8_t((i * (c + 3) + i / width * 5) & 0xFF);
                picture[i * 4 + 3] = 255;
            }
            // The engine draws over what its output frame holds. The sizes are equal, so the
            // assignment fills the same storage and the address given to SetOutputFrame stays
            // good.
            frame = picture;
            engine->Render();
            std::vector<uint8_t> composite(pixels * 4);
            CompositeOver(layer.data(), picture.data(), pixels, composite.data(), LayerSpace::Linear);
            int worst = 0;
            for (size_t i = 0; i < pixels; ++i)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int(composite[i * 4 + c]) - int(frame[i * 4 + c])));
            EXPECT_LE(worst, 6) << "background " << background;
        }
    }
}

} // namespace
} // namespace lumivo::host
