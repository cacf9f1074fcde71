// The engine drops an image it cannot decode without a word: the plugins say on stderr,
// one line per failing image, which file and why, and nothing for images that load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "PluginHarness.h"

namespace lumivo::frei0r::test {
namespace {

constexpr unsigned int kWidth = 128;
constexpr unsigned int kHeight = 72;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(Frei0rTextureMessages, OneLinePerImageThatCannotBeUsed) {
    char pattern[] = "/tmp/lumivo-frei0r-textures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string text = (dir / "notes.png").string(), folder = (dir / "folder.png").string();
    std::ofstream(text) << "not a picture\n";
    std::filesystem::create_directory(folder);
    const Frame input = PatternFrame(kWidth, kHeight);

    for (Frei0rPlugin* plugin : {&FilterPlugin(), &SourcePlugin()}) {
        Instance instance(*plugin, kWidth, kHeight);
        ASSERT_TRUE(instance.Valid());
        instance.Set(kPreset, PresetValue(4)).Set(kTexture0, text.c_str()).Set(kTexture1, folder.c_str());
        ::testing::internal::CaptureStderr();
        instance.Render(1.0, &input);
        instance.Render(1.1, &input); // no new bring-up, no new lines
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(err, "lumivo frei0r: texture " + text + ": not an image\n"), 1u) << err;
        EXPECT_EQ(Count(err, "lumivo frei0r: texture " + folder + ": is a directory\n"), 1u) << err;
        EXPECT_EQ(Count(err, "lumivo frei0r: texture "), 2u) << err;

        // The picture shows it too, over the frame as it came (transparent for the source), until
        // the image is mended.
        const Frame blank(input.size(), 0u);
        const Frame* under = plugin == &SourcePlugin() ? &blank : &input;
        EXPECT_TRUE(IsMessageOver(*under, instance.Render(1.2, &input), kWidth));
        instance.Set(kTexture0, "").Set(kTexture1, "");
        Instance snow(*plugin, kWidth, kHeight);
        snow.Set(kPreset, PresetValue(4));
        EXPECT_TRUE(SameFrame(snow.Render(1.2, &input), instance.Render(1.2, &input), kWidth));

        // The preset's own images load: nothing to say.
        Instance fine(*plugin, kWidth, kHeight);
        fine.Set(kPreset, PresetValue(6));
        ::testing::internal::CaptureStderr();
        fine.Render(1.0, &input);
        const std::string quiet = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(quiet.find("lumivo frei0r: texture "), std::string::npos) << quiet;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace lumivo::frei0r::test
