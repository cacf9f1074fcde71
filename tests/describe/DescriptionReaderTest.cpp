// The reader: a good description reads into its values; every malformed one is refused
// with its one line naming where and what was expected, and nothing is written.
#include <gtest/gtest.h>

#include <string>

#include "describe/DescriptionReader.h"

namespace lumivo::describe {
namespace {

// One text sets most of the keys at once, and the checks below sample the fields they land in. Its
// second emitter is there so that on_death index 1 of the first points at an emitter that exists.
TEST(DescriptionReader, ReadsTheFormatsValues) {
    EffectDescription d;
    std::string message;
    ASSERT_TRUE(ReadDescription(R"({ "lumivo_effect": 1, "name": "Sparks", "seed": 7, "origin": [0.5, 0.2],
        "loop": "seamless", "motion_blur": {"shutter_angle": 90, "samples": 4},
        "emitters": [ { "shape": {"circle": {"radius": 0.1, "edge": true}}, "rate": [[0, 10], [2, 50]],
            "bursts": [[1, 30]], "max_particles": 500, "life": [0.5, 1.5], "speed": [0.1, 0.3],
            "direction": 45, "spread": 10, "gravity": [0, -1], "drag": 0.5, "wind": [0.2, 0],
            "floor": {"y": 0.9, "bounce": 0.4}, "size": [[0, 0.01], [1, 0.03]], "opacity": 0.5,
            "color": [[0, "#ff0000"], [1, "#0000ff"]], "rotation": [0, 90], "spin": [-30, 30],
            "images": {"sheet": "flame.png", "grid": [4, 2], "frames": 6, "fps": "over_life"},
            "blend": "normal", "trail": {"length": 0.2, "count": 4}, "on_death": {"emitter": 1, "count": 3} },
          { "bursts": [[0, 0]] } ] })",
                                &d, &message))
        << message;
    EXPECT_EQ(d.Name, "Sparks");
    EXPECT_EQ(d.Seed, 7u);
    EXPECT_TRUE(d.Seamless);
    EXPECT_EQ(d.Blur.Samples, 4);
    ASSERT_EQ(d.Emitters.size(), 2u);
    const EmitterDescription& e = d.Emitters[0];
    EXPECT_EQ(e.EmitShape.Kind, ShapeKind::Circle);
    EXPECT_TRUE(e.EmitShape.Edge);
    EXPECT_EQ(e.Rate.size(), 2u);
    EXPECT_EQ(e.MaxParticles, 500);
    EXPECT_TRUE(e.FloorPlane.Present);
    // "blend": "normal" reads as a cleared flag, not as a mode of its own.
    EXPECT_FALSE(e.Additive);
    EXPECT_EQ(e.Color.Keys.size(), 2u);
    // Full red is 255/255 = 1.0, and the sRGB curve leaves 1.0 where it is, so the expected value
    // needs no conversion.
    EXPECT_FLOAT_EQ(e.Color.Keys[0].second[0], 1.0f); // colours in linear light
    // The count is the description's own "frames": 6, not the 4 x 2 = 8 cells of the grid.
    EXPECT_EQ(e.FlipBook.Frames, 6);
    EXPECT_EQ(e.Images[0].File, "flame.png");
    EXPECT_EQ(e.Death.Emitter, 1);
}

// One refused text with the message it must give. The gtest parameter is this whole pair, so a new
// case needs a new entry in the list below and no new code.
struct Bad {
    const char* Text;
    const char* Line; // the whole line, or its start when it ends with "..."
};

class Refusal : public testing::TestWithParam<Bad> {};

// The name is set before the call, so a reader that filled the output before it found the error
// would be caught by the last check.
TEST_P(Refusal, GivesItsOneLineAndWritesNothing) {
    EffectDescription d;
    d.Name = "untouched";
    std::string message;
    EXPECT_FALSE(ReadDescription(GetParam().Text, &d, &message));
    const std::string expected = GetParam().Line;
    // A trailing "..." turns the comparison into one of prefixes, for messages that end in a long
    // list or in the JSON library's own words. The size check comes first because substr would
    // throw if size() - 3 wrapped below zero.
    if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...")
        EXPECT_EQ(message.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
    else
        EXPECT_EQ(message, expected);
    // A refusal must stay on one line even when it quotes a parser error.
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(d.Name, "untouched");
}

constexpr const char* kLife = R"({"lumivo_effect": 1,
  "emitters": [
    {"rate": 10,
     "life": [3, 1]}]})";

// A wrong value is reported at the value and a wrong or repeated key at the key: in the one-line
// texts "life" starts at column 48 and its list at 56. A syntax error is reported where parsing
// stopped, so "tru" starting at 44 gives 47. Columns count bytes: the two-byte letter in the name
// moves the list after "speed" from 61 to 62.
INSTANTIATE_TEST_SUITE_P(
    DescriptionReader, Refusal,
    testing::Values(
        Bad{kLife, "line 4, column 14: emitters[0].life: expected [min, max] seconds with 0 < min <= max <= 60"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"rate": 10, "life": [0, 1]}]})",
            "line 1, column 56: emitters[0].life: expected [min, max] seconds with 0 < min <= max <= 60"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"rate": 10, "lyfe": [1, 2]}]})",
            "line 1, column 48: emitters[0].lyfe: unknown key \"lyfe\" (known: shape, ..."},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"rate": tru}]})",
            "line 1, column 47: emitters[0].rate: invalid JSON: syntax error while parsing value - invalid literal..."},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"rate": 1e999}]})",
            "line 1, column 44: emitters[0].rate: expected a finite number"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"rate": "10"}]})",
            "line 1, column 44: emitters[0].rate: expected births per second from 0 to 100000, or ..."},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"rate": 10, "rate": 20}]})",
            "line 1, column 48: emitters[0].rate: the key appears twice"},
        Bad{R"({"lumivo_effect": 2, "emitters": [{}]})",
            "line 1, column 19: lumivo_effect: expected 1 (the only version of the format)"},
        Bad{R"({"emitters": [{}]})", "line 1, column 1: expected the key \"lumivo_effect\": 1"},
        Bad{R"({"lumivo_effect": 1, "emitters": []})",
            "line 1, column 34: emitters: expected a list of 1 to 8 emitters"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{},{},{},{},{},{},{},{},{}]})",
            "line 1, column 34: emitters: expected a list of 1 to 8 emitters"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"on_death": {"emitter": 1}}, {"on_death": {"emitter": 0}}]})",
            "line 1, column 60: emitters[0].on_death.emitter: expected no cycle of on_death links (emitter 0 comes "
            "back to itself)"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"on_death": {"emitter": 0}}]})",
            "line 1, column 60: emitters[0].on_death.emitter: expected no cycle of on_death links..."},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"on_death": {"emitter": 3}}]})",
            "line 1, column 60: emitters[0].on_death.emitter: expected an index below the number of emitters (1)"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"wind": [1, 0]}]})",
            "line 1, column 44: emitters[0].wind: expected a drag above 0 beside it (wind moves particles through "
            "drag)"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"floor": {"y": 0.9}, "kill_below": 0.9}]})",
            "line 1, column 71: emitters[0].kill_below: expected either \"floor\" or \"kill_below\", not both"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"shape": {"star": {}}}]})",
            "line 1, column 46: emitters[0].shape.star: unknown shape \"star\"..."},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"color": "#ff00zz"}]})",
            "line 1, column 45: emitters[0].color: expected \"#rrggbb\" or ..."},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"size": [[0.5, 0.1], [0.2, 0.1]]}]})",
            "line 1, column 58: emitters[0].size[1]: expected a number or [[u, value], ...]..."},
        Bad{R"({"lumivo_effect": 1, "loop": "seamless", "fade_out": 1, "emitters": [{}]})",
            "line 1, column 54: fade_out: expected no fade_out beside \"loop\": \"seamless\""},
        Bad{"{\"lumivo_effect\": 1, \"name\": \"caf\xc3\xa9\", \"emitters\": [{\"speed\": [-1, 1]}]}",
            "line 1, column 62: emitters[0].speed: expected [min, max] canvas heights per second with 0 <= min <= "
            "max <= 100"},
        Bad{R"({"lumivo_effect": 1, "emitters": [{"max_particles": 200000, "on_death": {"emitter": 1, "count": 20}}, {}]})",
            "line 1, column 34: emitters: expected at most 2000000 particles at once over all emitters..."},
        Bad{"", "line 1, column 1: invalid JSON: syntax error while parsing value - unexpected end of input..."}));

// These texts are built in code because they are too long or too repetitive to spell out as cases
// above. The messages are searched for a phrase, so the position in front of it is not pinned
// here.
TEST(DescriptionReader, RefusesTextsOverOneMebibyteAndTooManyValues) {
    EffectDescription d;
    std::string message;
    // The name alone fills the whole allowance, and the text around it takes the total over. Apart
    // from its length the JSON is well formed, so the size is what gets it refused.
    std::string big =
        R"({"lumivo_effect": 1, "name": ")" + std::string(kMaxDescriptionBytes, 'x') + R"(", "emitters": [{}]})";
    EXPECT_FALSE(ReadDescription(big, &d, &message));
    EXPECT_NE(message.find("expected a description of at most 1 MiB"), std::string::npos) << message;
    std::string many = R"({"lumivo_effect": 1, "emitters": [{}], "name": [)";
    // With the closing 0 added after the loop, the list holds kMaxValues + 1 numbers, which breaks
    // the limit without counting the other values.
    for (size_t i = 0; i < kMaxValues; ++i)
        many += "0,";
    many += "0]}";
    // A list is also the wrong type for a name, so this expects the count to be reported ahead of
    // the type.
    EXPECT_FALSE(ReadDescription(many, &d, &message));
    EXPECT_NE(message.find("at most 20000 values"), std::string::npos) << message;
    // The brackets are never closed, so the depth limit has to act before the parser reaches the
    // end of the text and complains about that.
    std::string deep(100, '[');
    EXPECT_FALSE(ReadDescription(deep, &d, &message));
    EXPECT_NE(message.find("nesting too deep"), std::string::npos) << message;
}

} // namespace
} // namespace lumivo::describe
