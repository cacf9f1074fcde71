// The emitter block's initial values, the preset names and what each preset writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "particles/EmitterParams.h"
#include "particles/ParticleGenerator.h"
#include "particles/Presets.h"

namespace lumivo {
namespace {

// Every member of the block by name, with its bytes, so tests can see which members
// an operation wrote.
struct Member {
    // Array elements are listed one by one under names such as "ImageSize[1]", the same spelling
    // the expected lists use.
    std::string Name;
    size_t Offset;
    size_t Size;
};

// The list is kept by hand. A member of EmitterParams that is not added here is skipped by the
// tests that walk the list, without any failure.
std::vector<Member> Members() {
    std::vector<Member> members;
    auto add = [&](std::string name, size_t offset, size_t size) {
        members.push_back({std::move(name), offset, size});
    };
#define LUMIVO_MEMBER(m) add(#m, offsetof(EmitterParams, m), sizeof(EmitterParams::m))
// Expands to a loop whose body is the add call, and the semicolon at the place of use ends it. The
// offset of element i is the array's offset plus i element sizes.
#define LUMIVO_ELEMENTS(m)                                                                                             \
    for (size_t i = 0; i < 3; ++i)                                                                                     \
    add(#m "[" + std::to_string(i) + "]", offsetof(EmitterParams, m) + i * sizeof(EmitterParams::m[0]),                \
        sizeof(EmitterParams::m[0]))
    LUMIVO_MEMBER(ParticleCount);
    LUMIVO_MEMBER(EmissionInterval);
    LUMIVO_MEMBER(Additive);
    LUMIVO_MEMBER(ImageCount);
    LUMIVO_ELEMENTS(ImageChance);
    LUMIVO_ELEMENTS(ImageSize);
    LUMIVO_MEMBER(SizeVariation);
    LUMIVO_ELEMENTS(ImageSizeMode);
    LUMIVO_ELEMENTS(ImageAlpha);
    LUMIVO_MEMBER(Gravity);
    LUMIVO_ELEMENTS(ImageLife);
    LUMIVO_MEMBER(LifeVariation);
    LUMIVO_MEMBER(Velocity);
    LUMIVO_MEMBER(VelocityFlip);
    LUMIVO_MEMBER(VelocityVariation);
    LUMIVO_ELEMENTS(ImagePosition);
    LUMIVO_MEMBER(PositionSpread);
    LUMIVO_MEMBER(Color);
    LUMIVO_ELEMENTS(TextureName);
#undef LUMIVO_MEMBER
#undef LUMIVO_ELEMENTS
    return members;
}

// Looks only at the member's byte range, so one function serves integers, floats, vectors and
// pointers, even when the bytes hold a fill pattern.
bool SameBytes(const EmitterParams& a, const EmitterParams& b, const Member& m) {
    return std::memcmp(reinterpret_cast<const char*>(&a) + m.Offset, reinterpret_cast<const char*>(&b) + m.Offset,
                       m.Size) == 0;
}

// The pattern also replaces the TextureName pointers set by the constructor, so the names must not
// be followed until a preset has written them.
EmitterParams Filled(unsigned char pattern) {
    EmitterParams e;
    std::memset(static_cast<void*>(&e), pattern, sizeof(e)); // only compared, never read as values
    return e;
}

// Members the preset leaves as they were: those that differ after applying it to two
// differently filled blocks.
std::vector<std::string> UntouchedBy(int32_t preset) {
    // The two patterns differ in every byte. A member the preset sets to a fixed value ends up
    // equal in both blocks, while one it skips keeps 0x11 in one and 0x22 in the other.
    EmitterParams a = Filled(0x11);
    EmitterParams b = Filled(0x22);
    EXPECT_TRUE(ApplyPresetValues(preset, a));
    EXPECT_TRUE(ApplyPresetValues(preset, b));
    std::vector<std::string> untouched;
    for (const Member& m : Members()) {
        if (!SameBytes(a, b, m)) untouched.push_back(m.Name);
    }
    return untouched;
}

// Builds the element names from index first up to 2: ImagesFrom(1, {"ImageSize"}) gives
// ImageSize[1] and ImageSize[2].
std::vector<std::string> ImagesFrom(size_t first, std::vector<std::string> names) {
    std::vector<std::string> out;
    for (size_t i = first; i < 3; ++i)
        for (const auto& n : names)
            out.push_back(n + "[" + std::to_string(i) + "]");
    return out;
}

void ExpectFloat4(const Float4& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

TEST(EmitterParams, ConstructedBlockIsZeroWithEmptyNames) {
    const EmitterParams e;
    const EmitterParams zero = Filled(0);
    for (const Member& m : Members()) {
        // The names are left out because they start as pointers to the shared empty string, not as
        // zero bytes. They are checked below by address, not by content.
        if (m.Name.rfind("TextureName", 0) == 0) continue;
        EXPECT_TRUE(SameBytes(e, zero, m)) << m.Name;
    }
    for (const wchar_t* name : e.TextureName)
        EXPECT_EQ(name, EmptyTextureName());
    ASSERT_NE(EmptyTextureName(), nullptr);
    EXPECT_EQ(std::wcslen(EmptyTextureName()), 0u);
}

TEST(Presets, NamesAndLookup) {
    const char* names[kPresetCount] = {"Plain", "Fountain", "Jet", "Bubbles", "Snow", "Starfield", "Burst"};
    for (int32_t i = 0; i < kPresetCount; ++i) {
        ASSERT_NE(PresetName(i), nullptr);
        EXPECT_STREQ(PresetName(i), names[i]);
        EXPECT_EQ(FindPreset(names[i]), i);
    }
    EXPECT_EQ(PresetName(-1), nullptr);
    EXPECT_EQ(PresetName(kPresetCount), nullptr);

    struct Case {
        const char* text;
        int32_t expected;
    };
    // Names match in any letter case but only as a whole, without extra spaces. Numbers may
    // contain digits only, so "02" is accepted while a sign or a hex prefix is not. 4294967299 is
    // 2^32 + 3 and would pass for preset 3 if the value wrapped to 32 bits.
    const Case cases[] = {
        {"burst", 6},
        {"STARFIELD", 5},
        {"sNoW", 4},
        {"0", 0},
        {"6", 6},
        {"02", 2},
        {"7", -1},
        {"-1", -1},
        {"+2", -1},
        {"", -1},
        {" 3", -1},
        {"3 ", -1},
        {"Jet ", -1},
        {"Fountains", -1},
        {"Pla", -1},
        {"3x", -1},
        {"0x1", -1},
        {"4294967299", -1},
        {"99999999999999999999999", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPreset(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Presets, EachPresetLeavesExactlyItsDashedMembers) {
    using Names = std::vector<std::string>;
    // TextureName is missing from this list because presets 0 and 1 write all three names although
    // they leave the other members of images 1 and 2 alone.
    const Names noImages12 =
        ImagesFrom(1, {"ImageChance", "ImageSize", "ImageSizeMode", "ImageAlpha", "ImageLife", "ImagePosition"});
    const Names noImage2 = ImagesFrom(
        2, {"ImageChance", "ImageSize", "ImageSizeMode", "ImageAlpha", "ImageLife", "ImagePosition", "TextureName"});
    // The untouched names come in the order of Members() and the expected ones grouped by index,
    // so both are sorted before they are compared.
    auto sorted = [](Names n) {
        std::sort(n.begin(), n.end());
        return n;
    };
    Names starfield = noImage2;
    starfield.insert(starfield.end(), {"ImageSizeMode[0]", "ImageSizeMode[1]"});
    // Indexed by preset number. An empty list means that the preset writes the whole block.
    const Names expected[kPresetCount] = {noImages12, noImages12, {}, {"VelocityFlip"}, noImage2, starfield, {}};
    for (int32_t i = 0; i < kPresetCount; ++i) {
        EXPECT_EQ(sorted(UntouchedBy(i)), sorted(expected[i])) << PresetName(i);
    }
}

TEST(Presets, IndexOutsideTheTableWritesNothing) {
    for (int32_t index : {-1, kPresetCount, 100, INT32_MIN}) {
        EmitterParams before;
        // Starts from a filled-in preset, so that clearing the block on a bad index would be
        // noticed as well.
        ASSERT_TRUE(ApplyPresetValues(4, before));
        EmitterParams after = before;
        EXPECT_FALSE(ApplyPresetValues(index, after)) << index;
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << index;
    }
}

TEST(Presets, PlainIsOneUntexturedWhiteImage) {
    // Starts from a non-zero pattern, so the values checked below must have been written by the
    // preset.
    EmitterParams e = Filled(0x5A);
    ASSERT_TRUE(ApplyPresetValues(0, e));
    EXPECT_EQ(e.ParticleCount, 100);
    EXPECT_EQ(e.EmissionInterval, 10.0f);
    EXPECT_EQ(e.ImageCount, 1);
    EXPECT_EQ(e.ImageSize[0], 5.0f);
    EXPECT_EQ(e.ImageAlpha[0], 1.0f);
    ExpectFloat4(e.Color, 1.0f, 1.0f, 1.0f, 1.0f);
    for (const wchar_t* name : e.TextureName)
        EXPECT_EQ(name, EmptyTextureName());
}

TEST(Presets, BurstHasThreeNamedImages) {
    EmitterParams e;
    ASSERT_TRUE(ApplyPresetValues(6, e));
    EXPECT_EQ(e.ParticleCount, 5000);
    EXPECT_EQ(e.ImageSize[0], 10.0f);
    EXPECT_EQ(e.ImageCount, 3);
    EXPECT_STREQ(e.TextureName[0], L"particle-2.bmp");
    EXPECT_STREQ(e.TextureName[1], L"explosion.png");
    EXPECT_STREQ(e.TextureName[2], L"darkspot.png");
    ExpectFloat4(e.ImagePosition[0], 0.0f, 0.0f, 0.0f, 1.0f);
}

TEST(Presets, BubblesPlacesUpperImagesAboveTheFreshImageZero) {
    EmitterParams e;
    e.ImagePosition[0] = {0.0f, 55.0f, 0.0f, 0.0f}; // an old y must not leak into images 1 and 2
    ASSERT_TRUE(ApplyPresetValues(3, e));
    ExpectFloat4(e.ImagePosition[0], 0.0f, 0.0f, 300.0f, 1.0f);
    // The y of 100 is image 0's new y of 0 plus 100. Had the old y of 55 been used, images 1 and 2
    // would sit at 155.
    ExpectFloat4(e.ImagePosition[1], 0.0f, 100.0f, 300.0f, 1.0f);
    ExpectFloat4(e.ImagePosition[2], 0.0f, 100.0f, 300.0f, 1.0f);
}

TEST(Presets, BubblesKeepsTheVelocityFlipOfThePresetBefore) {
    EmitterParams e;
    ASSERT_TRUE(ApplyPresetValues(0, e));
    ASSERT_TRUE(ApplyPresetValues(3, e));
    // Preset 3 does not write VelocityFlip, so the result shows the preset applied before it: ones
    // from preset 0 here, and a y of 0 from preset 1 below.
    ExpectFloat4(e.VelocityFlip, 1.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_TRUE(ApplyPresetValues(1, e));
    ASSERT_TRUE(ApplyPresetValues(3, e));
    ExpectFloat4(e.VelocityFlip, 1.0f, 0.0f, 1.0f, 1.0f);
}

TEST(Presets, StarfieldSecondImageSizeModeComesFromThePresetBefore) {
    // Preset 5 writes no ImageSizeMode, so element 1 keeps the mode of the preset listed here: 1
    // after Jet, 2 after Bubbles, 0 after Snow and 1 after Burst.
    const int32_t before[] = {2, 3, 4, 6};
    const int32_t expected[] = {1, 2, 0, 1};
    for (size_t i = 0; i < 4; ++i) {
        EmitterParams e;
        ASSERT_TRUE(ApplyPresetValues(0, e));
        ASSERT_TRUE(ApplyPresetValues(before[i], e));
        ASSERT_TRUE(ApplyPresetValues(5, e));
        EXPECT_EQ(e.ImageSizeMode[1], expected[i]) << "after " << PresetName(before[i]);
    }
}

// The stored chances decide boundary shares: 0.3f and 0.98f lie above their decimals,
// 0.7f below.
TEST(Presets, StoredChancesSplitTheShareDraw) {
    struct Case {
        int32_t preset;
        int32_t imageCount;
        int32_t lastOfImage0;
        int32_t lastOfImage1; // 99 when image 2 is never chosen
    };
    // With {2, 3, 69, 89}, draws 0 to 69 give image 0, 70 to 89 image 1 and 90 to 99 image 2. With
    // two images, image 1 takes whatever image 0 leaves. The stored 0.3f is slightly more than
    // 0.3, so its product lies just above 30 and draw 30 still belongs to image 0.
    const Case cases[] = {
        {2, 2, 69, 99}, {2, 3, 69, 89}, {3, 2, 98, 99}, {3, 3, 98, 99}, {4, 2, 49, 99},
        {4, 3, 49, 99}, {5, 2, 49, 99}, {6, 2, 30, 99}, {6, 3, 30, 60},
    };
    for (const Case& c : cases) {
        EmitterParams e;
        ASSERT_TRUE(ApplyPresetValues(c.preset, e));
        // Overrides the preset's own count, so the same chances are tried with two and with three
        // images.
        e.ImageCount = c.imageCount;
        for (int32_t r = 0; r < 100; ++r) {
            const int32_t expected = r <= c.lastOfImage0 ? 0 : r <= c.lastOfImage1 ? 1 : 2;
            EXPECT_EQ(ChooseImage(e, r), expected)
                << PresetName(c.preset) << " with " << c.imageCount << " images, r = " << r;
        }
    }
}

// Both tests are strict: a product exactly equal to r goes to the next image.
TEST(Presets, ShareEqualToTheDrawGoesToTheNextImage) {
    EmitterParams e;
    e.ImageChance[0] = e.ImageChance[1] = 0.25f; // exact in binary: products 25 and 50
    struct Case {
        int32_t imageCount;
        int32_t r;
        int32_t expected;
    };
    // Draw 24 is below 25 and stays with image 0, while 25 moves on to image 1. With three images,
    // 50 moves on to image 2, which takes the remainder although its own chance is still zero.
    const Case cases[] = {{2, 24, 0}, {2, 25, 1}, {3, 24, 0}, {3, 25, 1}, {3, 49, 1}, {3, 50, 2}, {3, 99, 2}};
    for (const Case& c : cases) {
        e.ImageCount = c.imageCount;
        EXPECT_EQ(ChooseImage(e, c.r), c.expected) << c.imageCount << " images, r = " << c.r;
    }
}

TEST(Presets, ImageCountOutsideOneToThreeChoosesNoImage) {
    EmitterParams e;
    ASSERT_TRUE(ApplyPresetValues(6, e));
    for (int32_t count : {0, -1, 4, INT32_MAX}) {
        e.ImageCount = count;
        EXPECT_EQ(ChooseImage(e, 0), -1) << count;
        EXPECT_EQ(ChooseImage(e, 99), -1) << count;
    }
    // A single image is chosen whatever its chance: draw 99 lies far beyond the 0 to 30 that image
    // 0 gets when the preset uses three images.
    e.ImageCount = 1;
    EXPECT_EQ(ChooseImage(e, 99), 0);
}

} // namespace
} // namespace lumivo
