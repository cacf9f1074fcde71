// The source plugin's layer composited as hosts composite it (straight-alpha "over" on the
// stored values) against the filter over the same background, per preset, over black, white,
// mid-grey and a picture; and the filter over input that is partly or wholly transparent.
#include "PluginHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lumivo::frei0r::test {
namespace {

constexpr unsigned int kWidth = 256;
constexpr unsigned int kHeight = 144;

int Channel(uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFFu); }

// What a compositing host does with a straight-alpha layer over an opaque picture.
uint32_t Over(uint32_t layer, uint32_t below) {
    const int a = Channel(layer, 3);
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const int value = (Channel(layer, c) * a + Channel(below, c) * (255 - a) + 127) / 255;
        out |= static_cast<uint32_t>(value) << (8 * c);
    }
    return out;
}

int WorstDifference(const Frame& a, const Frame& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(Channel(a[i], c) - Channel(b[i], c)));
    return worst;
}

Frame Opaque(Frame frame) {
    for (uint32_t& p : frame)
        p |= 0xFF000000u;
    return frame;
}

struct PresetCase {
    const char* Name;
    int Index;
    double Time;
    bool Additive;
    int WorstMidTones; // measured worst over mid-grey and the picture, with a margin of 2
};

// The normal blend is exact over black and white; in between the engine's blend in linear
// light is a curve that straight alpha on stored values cannot follow. The additive blend
// keeps its hue and is exact over black; over white it saturates where the layer cannot.
const PresetCase kPresets[] = {
    {"Plain", 0, 2.0, false, 24},   {"Fountain", 1, 2.0, true, 146}, {"Jet", 2, 2.0, false, 32},
    {"Bubbles", 3, 2.0, false, 30}, {"Snow", 4, 3.0, false, 29},     {"Starfield", 5, 2.0, true, 26},
    {"Burst", 6, 0.5, true, 144},
};

TEST(Frei0rTransparentLayer, OverAnyBackgroundMatchesTheFilterPerPreset) {
    const Frame backgrounds[] = {SolidFrame(kWidth, kHeight, 0xFF000000u), SolidFrame(kWidth, kHeight, 0xFFFFFFFFu),
                                 SolidFrame(kWidth, kHeight, 0xFF808080u), Opaque(PatternFrame(kWidth, kHeight))};
    std::printf("worst difference, layer over background vs filter (black white grey picture):\n");
    for (const PresetCase& preset : kPresets) {
        SCOPED_TRACE(preset.Name);
        Instance source(SourcePlugin(), kWidth, kHeight);
        Instance filter(FilterPlugin(), kWidth, kHeight);
        source.Set(kPreset, PresetValue(preset.Index));
        filter.Set(kPreset, PresetValue(preset.Index));
        const Frame layer = source.Render(preset.Time, nullptr);
        int worst[4];
        for (int b = 0; b < 4; ++b) {
            const Frame filtered = filter.Render(preset.Time, &backgrounds[b]);
            Frame composite(layer.size());
            for (size_t i = 0; i < layer.size(); ++i)
                composite[i] = Over(layer[i], backgrounds[b][i]);
            worst[b] = WorstDifference(composite, filtered);
            if (b != 0) continue;
            // Wherever the particles show over black, the layer must be visible.
            size_t shown = 0, invisible = 0;
            for (size_t i = 0; i < layer.size(); ++i) {
                if ((filtered[i] & 0x00FFFFFFu) == 0) continue;
                ++shown;
                invisible += (layer[i] >> 24) == 0;
            }
            EXPECT_GT(shown, 0u);
            EXPECT_EQ(invisible, 0u);
        }
        std::printf("  %-9s %3d %3d %3d %3d\n", preset.Name, worst[0], worst[1], worst[2], worst[3]);
        EXPECT_LE(worst[0], 1) << "over black";
        if (!preset.Additive) {
            EXPECT_LE(worst[1], 1) << "over white";
        }
        EXPECT_LE(std::max(worst[2], worst[3]), preset.WorstMidTones) << "over mid-grey and the picture";
    }
}

// A filter over input with transparent parts (an upper track in an editor): where the input
// is opaque, exactly what it gives over opaque input; where it is wholly transparent, the
// source's layer; where partly, the layer over it; and where no particle is, the input as it was.
TEST(Frei0rTransparentLayer, TheFilterShowsParticlesOverTransparentInput) {
    for (const PresetCase& preset : {kPresets[3], kPresets[1]}) { // normal and additive blending
        SCOPED_TRACE(preset.Name);
        Frame input = PatternFrame(kWidth, kHeight); // alpha 128 to 255
        for (unsigned int y = 0; y < kHeight; ++y)
            for (unsigned int x = 0; x < kWidth / 2; ++x)
                input[y * kWidth + x] &= 0x00FFFFFFu;
        Instance source(SourcePlugin(), kWidth, kHeight);
        Instance filter(FilterPlugin(), kWidth, kHeight);
        source.Set(kPreset, PresetValue(preset.Index));
        filter.Set(kPreset, PresetValue(preset.Index));
        const Frame layer = source.Render(preset.Time, nullptr);
        const Frame opaqueInput = Opaque(input);
        const Frame overOpaque = filter.Render(preset.Time, &opaqueInput);
        const Frame result = filter.Render(preset.Time, &input);

        size_t wrong = 0, partlyShown = 0, transparentShown = 0;
        for (size_t i = 0; i < input.size(); ++i) {
            const uint32_t alpha = input[i] >> 24;
            if (alpha == 255) {
                wrong += result[i] != overOpaque[i];
            } else if ((layer[i] >> 24) == 0) {
                wrong += result[i] != input[i];
            } else if (alpha == 0) {
                wrong += result[i] != layer[i];
                ++transparentShown;
            } else {
                wrong += (result[i] >> 24) < alpha;
                partlyShown += (result[i] & 0x00FFFFFFu) != (input[i] & 0x00FFFFFFu);
            }
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(transparentShown, 0u);
        EXPECT_GT(partlyShown, 0u);
    }
}

} // namespace
} // namespace lumivo::frei0r::test
