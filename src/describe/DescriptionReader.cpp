// The description's keys, their types and ranges, and the checks across keys (sub-emitter
// indices and cycles, wind without drag). Every refusal names what was expected.
#include "describe/DescriptionReader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "describe/ColorSpace.h"
#include "describe/JsonTree.h"

namespace lumivo::describe {
namespace {

using Kind = JsonValue::Kind;

// The readers below enforce these three bounds, but their refusal texts mostly repeat the numbers
// as literals, such as Range(-10, 10) in Position and Range(-100, 100) in Vector. A changed bound
// needs those texts changed with it, or a refusal would name a range that is no longer the one in
// force.
constexpr double kPositionLimit = 10.0; // canvas extents either way of the picture
constexpr double kLengthLimit = 10.0;   // canvas heights
constexpr double kForceLimit = 100.0;

// Leaves by exception, so code after a failed check may rely on the check: many callers test a
// pointer from Find, call Fail when it is null and dereference it on the next line. The error
// carries the offset of v; for a missing key callers pass the object that lacks it, as there is no
// value to point at.
[[noreturn]] void Fail(const JsonValue& v, const std::string& path, const std::string& expected) {
    throw DescriptionError(v.Offset, path, "expected " + expected);
}

// An empty path stands for the root object, so its keys are named without a leading dot: "seed" at
// the root, but "emitters[0].life" inside an emitter.
std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}
std::string Index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

// Stops at the first unknown key in the object's own order and points at the key itself, not at
// its value. A key that some reader looks up but that is absent from its list here is refused
// before it can be read, so a new key must go into both places. An empty list, as for a point
// shape, refuses every member.
void CheckKeys(const JsonValue& object, const std::string& path, std::initializer_list<std::string_view> keys) {
    for (const JsonValue::Member& m : object.Members) {
        if (std::find(keys.begin(), keys.end(), m.Key) != keys.end()) continue;
        std::string known;
        for (std::string_view k : keys)
            known += (known.empty() ? "" : ", ") + std::string(k);
        throw DescriptionError(m.KeyOffset, Join(path, m.Key), "unknown key \"" + m.Key + "\" (known: " + known + ")");
    }
}

// A linear search in which the first member of that name wins. The result points into the JSON
// tree and is good only while the tree lives, which ReadDescription ensures by holding the root
// until ReadRoot has returned. Null means the key is absent; the callers then keep a default or
// refuse.
const JsonValue* Find(const JsonValue& object, std::string_view key) {
    for (const JsonValue::Member& m : object.Members)
        if (m.Key == key) return &m.Value;
    return nullptr;
}

// Hands back the same reference, so a caller can check and bind in one expression; several callers
// use it for the check alone and drop the result.
const JsonValue& Object(const JsonValue& v, const std::string& path, const std::string& expected) {
    if (v.Type != Kind::Object) Fail(v, path, expected);
    return v;
}

double Number(const JsonValue& v, const std::string& path, double lo, double hi, const std::string& expected) {
    // Both bounds are inclusive. The range test is written as a negated conjunction so that a NaN,
    // for which both comparisons are false, is refused too; the form v.Number < lo || v.Number >
    // hi would let it through.
    if (v.Type != Kind::Number || !(v.Number >= lo && v.Number <= hi)) Fail(v, path, expected);
    return v.Number;
}

// Accepts a number by its value, so 3.0 passes as 3 while 3.5 is refused. The range is tested on
// the double before the cast, because converting a double that does not fit in int32_t is
// undefined behavior.
int32_t Integer(const JsonValue& v, const std::string& path, int32_t lo, int32_t hi, const std::string& expected) {
    if (v.Type != Kind::Number || v.Number != std::trunc(v.Number) || !(v.Number >= lo && v.Number <= hi))
        Fail(v, path, expected);
    return static_cast<int32_t>(v.Number);
}

std::string Range(double lo, double hi) {
    auto text = [](double x) {
        std::string s = std::to_string(x);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    };
    return "from " + text(lo) + " to " + text(hi);
}

// [a, b] of two numbers each within [lo, hi].
Vec2 Pair(const JsonValue& v, const std::string& path, double lo, double hi, const std::string& expected) {
    // An element out of range is reported at its own offset but under the path of the whole pair,
    // since Number gets the single item together with the shared path.
    if (v.Type != Kind::Array || v.Items.size() != 2) Fail(v, path, expected);
    Vec2 out{};
    for (size_t i = 0; i < 2; ++i)
        out[i] = static_cast<float>(Number(v.Items[i], path, lo, hi, expected));
    return out;
}

// Used for points and also for the "to" of a line shape, so both are fractions of the canvas.
// Values outside 0 to 1 are allowed, which lets things lie off the picture.
Vec2 Position(const JsonValue& v, const std::string& path) {
    return Pair(v, path, -kPositionLimit, kPositionLimit,
                "[x, y] as fractions of the canvas (0 to 1 on the picture), each " + Range(-10, 10));
}

// These vectors are y up, as the units in the messages say, while the floor's height is measured
// from the top of the canvas. Nothing is flipped here: the numbers are stored as written, and code
// that combines the two must account for the opposite directions.
Vec2 Vector(const JsonValue& v, const std::string& path, const std::string& unit) {
    return Pair(v, path, -kForceLimit, kForceLimit, "[x, y] in " + unit + ", each " + Range(-100, 100));
}

// [min, max] with lo <= min <= max <= hi (or lo < min when strict).
Vec2 MinMax(const JsonValue& v, const std::string& path, double lo, double hi, bool strict,
            const std::string& expected) {
    const Vec2 r = Pair(v, path, lo, hi, expected);
    // Compares the values after they were narrowed to float. With strict, a minimum such as 1e-50
    // lies above 0 as a double but becomes 0 as a float, and is refused here although Pair let it
    // pass. Equal ends are fine and give a fixed value.
    if (r[0] > r[1] || (strict && !(r[0] > lo))) Fail(v, path, expected);
    return r;
}

// Both accepted forms end as a list of keys: a plain number becomes a single key at u = 0, so
// later code has one representation to evaluate. The list is never empty on return.
Curve ReadCurve(const JsonValue& v, const std::string& path, double lo, double hi, const std::string& unit) {
    const std::string expected = "a number or [[u, value], ...] (u the age over life, 0 to 1, not decreasing; value " +
                                 unit + " " + Range(lo, hi) + "; 1 to " + std::to_string(kMaxCurveKeys) + " keys)";
    Curve c;
    if (v.Type == Kind::Number) {
        c.Keys = {{0.0f, static_cast<float>(Number(v, path, lo, hi, expected))}};
        return c;
    }
    if (v.Type != Kind::Array || v.Items.empty() || v.Items.size() > kMaxCurveKeys) Fail(v, path, expected);
    // Whatever keys a fresh curve starts with must go, or they would stand before the ones read
    // and take part in the order check below.
    c.Keys.clear();
    for (size_t i = 0; i < v.Items.size(); ++i) {
        const JsonValue& key = v.Items[i];
        const std::string at = Index(path, i);
        // Catches a flat pair such as [0.2, 0.1], written as if it were [min, max]: its first item
        // is a number, not a [u, value] key, so the refusal names index 0.
        if (key.Type != Kind::Array || key.Items.size() != 2) Fail(key, at, expected);
        const float u = static_cast<float>(Number(key.Items[0], at, 0.0, 1.0, expected));
        // Equal ages pass, so a curve can jump: [[0, 1], [0.5, 1], [0.5, 0]] is accepted. The test
        // is on floats, the type that is stored, so the kept keys are in order exactly as later
        // code will see them.
        if (!c.Keys.empty() && u < c.Keys.back().first) Fail(key.Items[0], at, expected);
        c.Keys.emplace_back(u, static_cast<float>(Number(key.Items[1], at, lo, hi, expected)));
    }
    return c;
}

// There is no fallback color: text that ParseHexColor rejects ends the whole read.
Rgb ReadColor(const JsonValue& v, const std::string& path, const std::string& expected) {
    Rgb out{};
    if (v.Type != Kind::String || !ParseHexColor(v.Text, &out)) Fail(v, path, expected);
    return out;
}

// Follows ReadCurve step by step, with the same key limit, the same rule that ages may repeat but
// not go back, and a single color turned into one key at u = 0. A change to the key rules of one
// belongs in the other as well.
ColorCurve ReadColorCurve(const JsonValue& v, const std::string& path) {
    const std::string expected = "\"#rrggbb\" or [[u, \"#rrggbb\"], ...] (u the age over life, 0 to 1, not "
                                 "decreasing; 1 to " +
                                 std::to_string(kMaxCurveKeys) + " keys)";
    ColorCurve c;
    if (v.Type == Kind::String) {
        c.Keys = {{0.0f, ReadColor(v, path, expected)}};
        return c;
    }
    if (v.Type != Kind::Array || v.Items.empty() || v.Items.size() > kMaxCurveKeys) Fail(v, path, expected);
    c.Keys.clear();
    for (size_t i = 0; i < v.Items.size(); ++i) {
        const JsonValue& key = v.Items[i];
        const std::string at = Index(path, i);
        if (key.Type != Kind::Array || key.Items.size() != 2) Fail(key, at, expected);
        const float u = static_cast<float>(Number(key.Items[0], at, 0.0, 1.0, expected));
        if (!c.Keys.empty() && u < c.Keys.back().first) Fail(key.Items[0], at, expected);
        c.Keys.emplace_back(u, ReadColor(key.Items[1], at, expected));
    }
    return c;
}

ImageName ReadFileName(const JsonValue& v, const std::string& path) {
    const std::string expected = "an image file name (1 to 255 bytes)";
    // The length is counted in bytes, not characters. A zero byte is refused because functions
    // that take C strings would end the name there and look for a different file. The file itself
    // is not opened at this stage.
    if (v.Type != Kind::String || v.Text.empty() || v.Text.size() > 255 || v.Text.find('\0') != std::string::npos)
        Fail(v, path, expected);
    // The offset and path travel with the name, so the place in the description is still known
    // once the JSON value is out of reach.
    return {v.Text, v.Offset, path};
}

Shape ReadShape(const JsonValue& v, const std::string& path) {
    const std::string expected = "one of {\"point\": {}}, {\"line\": {\"to\": [dx, dy]}}, {\"rect\": {\"size\": [w, "
                                 "h]}}, {\"circle\": {\"radius\": r, \"edge\": false}}, {\"image\": {\"file\": "
                                 "\"logo.png\", \"size\": [w, h], \"threshold\": 0.5}}";
    // The single member's key is what selects the shape. Demanding exactly one member makes
    // Members[0] valid and leaves no question of which shape wins when two are given.
    if (v.Type != Kind::Object || v.Members.size() != 1) Fail(v, path, expected);
    const JsonValue::Member& m = v.Members[0];
    const std::string at = Join(path, m.Key);
    Shape s;
    // The body has to be an object even for a point, which has nothing to set: {"point": {}} is
    // accepted, {"point": true} is not.
    const JsonValue& body = Object(m.Value, at, "an object");
    if (m.Key == "point") {
        CheckKeys(body, at, {});
        s.Kind = ShapeKind::Point;
    } else if (m.Key == "line") {
        CheckKeys(body, at, {"to"});
        s.Kind = ShapeKind::Line;
        const JsonValue* to = Find(body, "to");
        if (!to) Fail(body, at, "the key \"to\": [dx, dy]");
        // An offset in fractions of the canvas, unlike the sizes and radii of the other shapes,
        // which are in canvas heights. On a canvas that is not square the same number thus means a
        // different length along x.
        s.To = Position(*to, Join(at, "to"));
    } else if (m.Key == "rect") {
        CheckKeys(body, at, {"size"});
        s.Kind = ShapeKind::Rect;
        const JsonValue* size = Find(body, "size");
        if (!size) Fail(body, at, "the key \"size\": [w, h]");
        s.Size = Pair(*size, Join(at, "size"), 0.0, kLengthLimit, "[w, h] in canvas heights, each " + Range(0, 10));
    } else if (m.Key == "circle") {
        CheckKeys(body, at, {"radius", "edge"});
        s.Kind = ShapeKind::Circle;
        const JsonValue* radius = Find(body, "radius");
        if (!radius) Fail(body, at, "the key \"radius\"");
        s.Radius = static_cast<float>(
            Number(*radius, Join(at, "radius"), 0.0, kLengthLimit, "a radius in canvas heights " + Range(0, 10)));
        if (const JsonValue* edge = Find(body, "edge")) {
            if (edge->Type != Kind::Bool) Fail(*edge, Join(at, "edge"), "true or false");
            s.Edge = edge->Boolean;
        }
    } else if (m.Key == "image") {
        CheckKeys(body, at, {"file", "size", "threshold"});
        s.Kind = ShapeKind::Image;
        const JsonValue* file = Find(body, "file");
        if (!file) Fail(body, at, "the key \"file\": an image whose opaque pixels emit");
        s.Mask = ReadFileName(*file, Join(at, "file"));
        // Size is shared with the rectangle, where the key is required. For an image it is
        // optional, so its default is set here and then replaced when "size" is given.
        s.Size = {0.5f, 0.5f};
        if (const JsonValue* size = Find(body, "size"))
            s.Size = Pair(*size, Join(at, "size"), 0.0, kLengthLimit, "[w, h] in canvas heights, each " + Range(0, 10));
        if (const JsonValue* t = Find(body, "threshold"))
            s.Threshold = static_cast<float>(Number(*t, Join(at, "threshold"), 0.0, 1.0, "an alpha " + Range(0, 1)));
    } else {
        throw DescriptionError(m.KeyOffset, at, "unknown shape \"" + m.Key + "\" (" + expected + ")");
    }
    return s;
}

// Both forms fill Images: a list adds one entry per name, a sheet adds a single entry and
// describes its cells in FlipBook. Names are appended, so the emitter must come in with no images
// of its own; ReadEmitter calls this at most once, on a fresh one.
void ReadImages(const JsonValue& v, const std::string& path, EmitterDescription& e) {
    const std::string expected = "[\"file.png\", ...] (1 to 3 names) or {\"sheet\": \"file.png\", \"grid\": [cols, "
                                 "rows], \"frames\": n, \"fps\": f or \"over_life\"}";
    if (v.Type == Kind::Array) {
        if (v.Items.empty() || v.Items.size() > kMaxImages) Fail(v, path, expected);
        for (size_t i = 0; i < v.Items.size(); ++i)
            e.Images.push_back(ReadFileName(v.Items[i], Index(path, i)));
        return;
    }
    if (v.Type != Kind::Object) Fail(v, path, expected);
    CheckKeys(v, path, {"sheet", "grid", "frames", "fps"});
    const JsonValue* sheet = Find(v, "sheet");
    const JsonValue* grid = Find(v, "grid");
    if (!sheet || !grid) Fail(v, path, expected);
    Sheet& s = e.FlipBook;
    s.Present = true;
    e.Images.push_back(ReadFileName(*sheet, Join(path, "sheet")));
    const std::string gridText = "[cols, rows], whole numbers from 1 to 64";
    if (grid->Type != Kind::Array || grid->Items.size() != 2) Fail(*grid, Join(path, "grid"), gridText);
    s.Columns = Integer(grid->Items[0], Join(path, "grid"), 1, 64, gridText);
    s.Rows = Integer(grid->Items[1], Join(path, "grid"), 1, 64, gridText);
    // Without "frames" every cell is a frame: a grid of [8, 4] gives 32. A given count may only be
    // lower, for a sheet whose last cells are unused, so a frame number below Frames has a cell in
    // the grid. With both sides capped at 64 the product is at most 4096 and cannot overflow.
    s.Frames = s.Columns * s.Rows;
    if (const JsonValue* frames = Find(v, "frames"))
        s.Frames = Integer(*frames, Join(path, "frames"), 1, s.Columns * s.Rows,
                           "a whole number from 1 to cols x rows (" + std::to_string(s.Columns * s.Rows) + ")");
    if (const JsonValue* fps = Find(v, "fps")) {
        // A rate of 0 is the stored mark for "over_life". Written numbers start at 0.001, so none
        // of them can be mistaken for it. With no "fps" key the default of Sheet stands.
        if (fps->Type == Kind::String && fps->Text == "over_life")
            s.Fps = 0.0f;
        else
            s.Fps = static_cast<float>(Number(*fps, Join(path, "fps"), 0.001, 1000.0,
                                              "frames per second from 0.001 to 1000, or \"over_life\""));
    }
}

// Unknown keys are refused first, then the values are read in the order of the field calls, and
// rules that span two keys come last. With two bad values, the one whose field call comes first is
// reported, whatever their order in the text. An absent key leaves the default of
// EmitterDescription untouched.
EmitterDescription ReadEmitter(const JsonValue& v, const std::string& path) {
    Object(v, path, "an emitter object");
    CheckKeys(v, path, {"shape",   "offset",       "rate",      "bursts",      "max_particles",
                        "life",    "speed",        "direction", "spread",      "inherit_velocity",
                        "gravity", "drag",         "wind",      "turbulence",  "attractors",
                        "floor",   "kill_below",   "size",      "size_random", "opacity",
                        "color",   "color_random", "rotation",  "spin",        "stretch",
                        "images",  "blend",        "trail",     "on_death"});
    EmitterDescription e;
    // Runs the given reader at once, and only when the key is present, so the lambdas may capture
    // e and other locals by reference. The path they receive already includes the key.
    const auto field = [&](std::string_view key,
                           const std::function<void(const JsonValue&, const std::string&)>& read) {
        if (const JsonValue* value = Find(v, key)) read(*value, Join(path, key));
    };
    field("shape", [&](const JsonValue& x, const std::string& p) { e.EmitShape = ReadShape(x, p); });
    field("offset", [&](const JsonValue& x, const std::string& p) { e.Offset = Position(x, p); });
    field("rate", [&](const JsonValue& x, const std::string& p) {
        const std::string expected = "births per second from 0 to 100000, or [[t, rate], ...] with t in seconds "
                                     "from 0, increasing (1 to 64 keys)";
        if (x.Type == Kind::Number) {
            e.Rate = {{0.0, Number(x, p, 0.0, 100000.0, expected)}};
            return;
        }
        if (x.Type != Kind::Array || x.Items.empty() || x.Items.size() > kMaxCurveKeys) Fail(x, p, expected);
        // The default rate must not remain in front of the listed keys.
        e.Rate.clear();
        for (size_t i = 0; i < x.Items.size(); ++i) {
            const JsonValue& key = x.Items[i];
            const std::string at = Index(p, i);
            if (key.Type != Kind::Array || key.Items.size() != 2) Fail(key, at, expected);
            const double t = Number(key.Items[0], at, 0.0, 1e6, expected);
            // Stricter than the over-life curves: two keys may not share a time, so [[0, 10], [1,
            // 10], [1, 50]] is refused. Times stay doubles, so the comparison is on the values
            // that are kept.
            if (!e.Rate.empty() && !(t > e.Rate.back().first)) Fail(key.Items[0], at, expected);
            e.Rate.emplace_back(t, Number(key.Items[1], at, 0.0, 100000.0, expected));
        }
    });
    field("bursts", [&](const JsonValue& x, const std::string& p) {
        const std::string expected = "[[t, count], ...] with t in seconds from 0 and count a whole number from 0 to "
                                     "100000 (at most 256 bursts)";
        if (x.Type != Kind::Array || x.Items.size() > kMaxBursts) Fail(x, p, expected);
        // Bursts may come in any order, and several may share a time; all are kept as written, so
        // later code must not assume they are sorted. A count of 0 and an empty list are both
        // valid.
        for (size_t i = 0; i < x.Items.size(); ++i) {
            const JsonValue& key = x.Items[i];
            const std::string at = Index(p, i);
            if (key.Type != Kind::Array || key.Items.size() != 2) Fail(key, at, expected);
            const double t = Number(key.Items[0], at, 0.0, 1e6, expected);
            e.Bursts.emplace_back(t, Integer(key.Items[1], at, 0, kMaxBurstCount, expected));
        }
    });
    field("max_particles", [&](const JsonValue& x, const std::string& p) {
        e.MaxParticles = Integer(x, p, 1, kMaxParticlesPerEmitter, "a whole number from 1 to 200000");
    });
    // The minimum is strict because the curves run on age over life, a division that a life of 0
    // would break.
    field("life", [&](const JsonValue& x, const std::string& p) {
        e.Life = MinMax(x, p, 0.0, kMaxLife, true, "[min, max] seconds with 0 < min <= max <= 60");
    });
    field("speed", [&](const JsonValue& x, const std::string& p) {
        e.Speed = MinMax(x, p, 0.0, 100.0, false, "[min, max] canvas heights per second with 0 <= min <= max <= 100");
    });
    field("direction", [&](const JsonValue& x, const std::string& p) {
        e.Direction = static_cast<float>(Number(x, p, -360.0, 360.0, "degrees from -360 to 360 (90 is up)"));
    });
    field("spread", [&](const JsonValue& x, const std::string& p) {
        e.Spread = static_cast<float>(Number(x, p, 0.0, 360.0, "degrees from 0 to 360 (the cone's full width)"));
    });
    field("inherit_velocity", [&](const JsonValue& x, const std::string& p) {
        e.InheritVelocity = static_cast<float>(Number(x, p, -10.0, 10.0, "a factor " + Range(-10, 10)));
    });
    field("gravity", [&](const JsonValue& x, const std::string& p) {
        e.Gravity = Vector(x, p, "canvas heights per second squared (y up)");
    });
    field("drag", [&](const JsonValue& x, const std::string& p) {
        e.Drag = static_cast<float>(Number(x, p, 0.0, 100.0, "a rate per second " + Range(0, 100)));
    });
    field("wind",
          [&](const JsonValue& x, const std::string& p) { e.Wind = Vector(x, p, "canvas heights per second (y up)"); });
    // Each key is optional and is written on its own, so {"strength": 2} keeps the default scale,
    // evolution and octaves. The scale starts at 0.001 rather than 0, which keeps an eddy size of
    // nothing out.
    field("turbulence", [&](const JsonValue& x, const std::string& p) {
        Object(x, p, "{\"strength\": s, \"scale\": l, \"evolution\": v, \"octaves\": n}");
        CheckKeys(x, p, {"strength", "scale", "evolution", "octaves"});
        if (const JsonValue* s = Find(x, "strength"))
            e.Turb.Strength = static_cast<float>(
                Number(*s, Join(p, "strength"), 0.0, 100.0, "canvas heights per second squared " + Range(0, 100)));
        if (const JsonValue* s = Find(x, "scale"))
            e.Turb.Scale = static_cast<float>(
                Number(*s, Join(p, "scale"), 0.001, 10.0, "an eddy size in canvas heights " + Range(0.001, 10)));
        if (const JsonValue* s = Find(x, "evolution"))
            e.Turb.Evolution =
                static_cast<float>(Number(*s, Join(p, "evolution"), 0.0, 100.0, "a rate per second " + Range(0, 100)));
        if (const JsonValue* s = Find(x, "octaves"))
            e.Turb.Octaves = Integer(*s, Join(p, "octaves"), 1, 4, "a whole number from 1 to 4");
    });
    field("attractors", [&](const JsonValue& x, const std::string& p) {
        if (x.Type != Kind::Array || x.Items.size() > kMaxAttractors)
            Fail(x, p, "[{\"at\": [x, y], \"strength\": k, \"radius\": r}, ...] (at most 8)");
        // Only "at" is required, since no position could be assumed; strength and radius fall back
        // to the defaults of Attractor. A negative strength is within range, while the radius must
        // be at least 0.001.
        for (size_t i = 0; i < x.Items.size(); ++i) {
            const std::string at = Index(p, i);
            const JsonValue& a = Object(x.Items[i], at, "{\"at\": [x, y], \"strength\": k, \"radius\": r}");
            CheckKeys(a, at, {"at", "strength", "radius"});
            Attractor out;
            const JsonValue* where = Find(a, "at");
            if (!where) Fail(a, at, "the key \"at\": [x, y]");
            out.At = Position(*where, Join(at, "at"));
            if (const JsonValue* s = Find(a, "strength"))
                out.Strength = static_cast<float>(Number(*s, Join(at, "strength"), -kForceLimit, kForceLimit,
                                                         "canvas heights per second squared " + Range(-100, 100)));
            if (const JsonValue* r = Find(a, "radius"))
                out.Radius = static_cast<float>(
                    Number(*r, Join(at, "radius"), 0.001, kLengthLimit, "canvas heights " + Range(0.001, 10)));
            e.Attractors.push_back(out);
        }
    });
    field("floor", [&](const JsonValue& x, const std::string& p) {
        Object(x, p, "{\"y\": y, \"bounce\": 0.5, \"friction\": 0.2}");
        CheckKeys(x, p, {"y", "bounce", "friction"});
        e.FloorPlane.Present = true;
        const JsonValue* y = Find(x, "y");
        // A height of 0 is the top edge of the canvas, a meaningful value, so a missing "y" is
        // refused instead of being taken as 0.
        if (!y) Fail(x, p, "the key \"y\" (the floor's height as a fraction of the canvas from the top)");
        e.FloorPlane.Y = static_cast<float>(Number(*y, Join(p, "y"), -kPositionLimit, kPositionLimit,
                                                   "a fraction of the canvas height " + Range(-10, 10)));
        if (const JsonValue* b = Find(x, "bounce"))
            e.FloorPlane.Bounce =
                static_cast<float>(Number(*b, Join(p, "bounce"), 0.0, 1.0, "a factor " + Range(0, 1)));
        if (const JsonValue* f = Find(x, "friction"))
            e.FloorPlane.Friction =
                static_cast<float>(Number(*f, Join(p, "friction"), 0.0, 1.0, "a factor " + Range(0, 1)));
    });
    field("kill_below", [&](const JsonValue& x, const std::string& p) {
        // The flag is needed beside the value because every number in the range, 0 included, is a
        // legal height and none is free to mean "not set".
        e.HasKillBelow = true;
        e.KillBelow = static_cast<float>(
            Number(x, p, -kPositionLimit, kPositionLimit, "a fraction of the canvas height " + Range(-10, 10)));
    });
    field("size",
          [&](const JsonValue& x, const std::string& p) { e.Size = ReadCurve(x, p, 0.0, 2.0, "in canvas heights"); });
    field("size_random", [&](const JsonValue& x, const std::string& p) {
        e.SizeRandom = static_cast<float>(Number(x, p, 0.0, 1.0, "a share " + Range(0, 1)));
    });
    field("opacity", [&](const JsonValue& x, const std::string& p) { e.Opacity = ReadCurve(x, p, 0.0, 1.0, ""); });
    field("color", [&](const JsonValue& x, const std::string& p) { e.Color = ReadColorCurve(x, p); });
    field("color_random", [&](const JsonValue& x, const std::string& p) {
        e.ColorRandom = static_cast<float>(Number(x, p, 0.0, 1.0, "a share " + Range(0, 1)));
    });
    field("rotation", [&](const JsonValue& x, const std::string& p) {
        e.Rotation = MinMax(x, p, -3600.0, 3600.0, false, "[min, max] degrees with -3600 <= min <= max <= 3600");
    });
    field("spin", [&](const JsonValue& x, const std::string& p) {
        e.Spin =
            MinMax(x, p, -36000.0, 36000.0, false, "[min, max] degrees per second with -36000 <= min <= max <= 36000");
    });
    field("stretch", [&](const JsonValue& x, const std::string& p) {
        e.Stretch = static_cast<float>(Number(x, p, 0.0, 10.0, "seconds of motion per streak " + Range(0, 10)));
    });
    // Needs the whole emitter, not one field, as a sheet sets both the image list and the flip
    // book.
    field("images", [&](const JsonValue& x, const std::string& p) { ReadImages(x, p, e); });
    field("blend", [&](const JsonValue& x, const std::string& p) {
        if (x.Type != Kind::String || (x.Text != "add" && x.Text != "normal")) Fail(x, p, "\"add\" or \"normal\"");
        e.Additive = x.Text == "add";
    });
    field("trail", [&](const JsonValue& x, const std::string& p) {
        Object(x, p, "{\"length\": seconds, \"count\": n}");
        CheckKeys(x, p, {"length", "count"});
        const JsonValue* length = Find(x, "length");
        const JsonValue* count = Find(x, "count");
        // Neither key has a default here: a trail with only one of them is refused.
        if (!length || !count) Fail(x, p, "{\"length\": seconds, \"count\": n}");
        e.Trails.Length =
            static_cast<float>(Number(*length, Join(p, "length"), 0.001, 10.0, "seconds " + Range(0.001, 10)));
        e.Trails.Count = Integer(*count, Join(p, "count"), 1, 32, "a whole number from 1 to 32");
    });
    field("on_death", [&](const JsonValue& x, const std::string& p) {
        Object(x, p, "{\"emitter\": index, \"count\": n, \"inherit_velocity\": 0.3}");
        CheckKeys(x, p, {"emitter", "count", "inherit_velocity"});
        const JsonValue* emitter = Find(x, "emitter");
        if (!emitter) Fail(x, p, "the key \"emitter\" (the index of the emitter its particles come from)");
        // Only the fixed bound can be tested now, because the emitters after this one have not
        // been read; CheckDeathLinks compares the index with the real count. The lower bound of 0
        // matters too: a negative index is how the later checks recognize an emitter without a
        // link.
        e.Death.Emitter =
            Integer(*emitter, Join(p, "emitter"), 0, int32_t(kMaxEmitters) - 1, "an emitter index from 0 to 7");
        if (const JsonValue* c = Find(x, "count"))
            e.Death.Count = Integer(*c, Join(p, "count"), 1, 1000, "a whole number from 1 to 1000");
        if (const JsonValue* i = Find(x, "inherit_velocity"))
            e.Death.InheritVelocity =
                static_cast<float>(Number(*i, Join(p, "inherit_velocity"), -10.0, 10.0, "a factor " + Range(-10, 10)));
    });
    // Runs after all fields are read, so the order of the two keys in the text is irrelevant. The
    // lookup cannot give null, because HasKillBelow is set only by the reader of that very key.
    if (e.FloorPlane.Present && e.HasKillBelow)
        throw DescriptionError(Find(v, "kill_below")->Offset, Join(path, "kill_below"),
                               "expected either \"floor\" or \"kill_below\", not both");
    // A wind of [0, 0] needs no drag, as it moves nothing. The lookup of "wind" is dereferenced
    // without a test, which holds as long as the default wind is [0, 0]; a nonzero default would
    // reach this line with no such key in the text.
    if ((e.Wind[0] != 0.0f || e.Wind[1] != 0.0f) && e.Drag == 0.0f)
        Fail(*Find(v, "wind"), Join(path, "wind"), "a drag above 0 beside it (wind moves particles through drag)");
    return e;
}

// Sub-emitter links: every index names another emitter, and no chain comes back.
void CheckDeathLinks(const JsonValue& list, const std::vector<EmitterDescription>& emitters) {
    for (size_t i = 0; i < emitters.size(); ++i) {
        const int32_t target = emitters[i].Death.Emitter;
        if (target < 0) continue;
        // Goes back to the JSON only for the place to report. Items and emitters run in parallel,
        // and an index of 0 or more was read from exactly these two keys, so both lookups succeed
        // as long as the default index is negative.
        const JsonValue& at = *Find(*Find(list.Items[i], "on_death"), "emitter");
        const std::string path = "emitters[" + std::to_string(i) + "].on_death.emitter";
        // With three emitters, index 3 passed the fixed limit in ReadEmitter and is refused here.
        if (target >= int32_t(emitters.size()))
            Fail(at, path, "an index below the number of emitters (" + std::to_string(emitters.size()) + ")");
        size_t steps = 0;
        for (int32_t k = target; k >= 0; k = emitters[size_t(k)].Death.Emitter)
            if (size_t(k) == i || ++steps > emitters.size())
                Fail(at, path, "no cycle of on_death links (emitter " + std::to_string(i) + " comes back to itself)");
    }
}

// Appends straight to d, whose path must be empty on entry. The paths in the messages are written
// out in full because this object can only stand at the root.
void ReadPath(const JsonValue& v, EffectDescription& d) {
    const std::string expected = "{\"keys\": [[t, x, y], ...], \"interpolation\": \"linear\" or \"smooth\"}";
    Object(v, "path", expected);
    CheckKeys(v, "path", {"keys", "interpolation"});
    const JsonValue* keys = Find(v, "keys");
    const std::string keysText = "[[t, x, y], ...]: 1 to 4096 keys, t in seconds from 0 increasing, x and y as "
                                 "fractions of the canvas, each " +
                                 Range(-10, 10);
    if (!keys) Fail(v, "path", expected);
    if (keys->Type != Kind::Array || keys->Items.empty() || keys->Items.size() > kMaxPathKeys)
        Fail(*keys, "path.keys", keysText);
    for (size_t i = 0; i < keys->Items.size(); ++i) {
        const JsonValue& key = keys->Items[i];
        const std::string at = Index("path.keys", i);
        if (key.Type != Kind::Array || key.Items.size() != 3) Fail(key, at, keysText);
        const double t = Number(key.Items[0], at, 0.0, 1e6, keysText);
        // Times must strictly increase, so the span between neighboring keys is never 0 and can be
        // divided by. The first key has nothing before it and may start later than 0.
        if (!d.Path.empty() && !(t > d.Path.back().Time)) Fail(key.Items[0], at, keysText);
        d.Path.push_back({t, static_cast<float>(Number(key.Items[1], at, -kPositionLimit, kPositionLimit, keysText)),
                          static_cast<float>(Number(key.Items[2], at, -kPositionLimit, kPositionLimit, keysText))});
    }
    if (const JsonValue* i = Find(v, "interpolation")) {
        if (i->Type != Kind::String || (i->Text != "linear" && i->Text != "smooth"))
            Fail(*i, "path.interpolation", "\"linear\" or \"smooth\"");
        d.SmoothPath = i->Text == "smooth";
    }
}

// The most particles each emitter can have at once, summed: the work of a frame.
void CheckParticleBudget(const JsonValue& list, const std::vector<EmitterDescription>& emitters) {
    // Computes an upper estimate per emitter. Say emitter 0 has max_particles 100 and one burst of
    // 50, hence 150, and sends 10 particles per death to emitter 1, which has max_particles 200
    // and no bursts: that one gets 200 + 150 * 10 = 1700, and the total is 1850. One pass is
    // enough when parents come earlier in the list; otherwise each round carries the figures at
    // least one link further, and a chain has fewer links than there are emitters.
    std::vector<int64_t> most(emitters.size(), 0);
    // Parents before children: an on_death chain never comes back, so settle it in rounds.
    for (size_t round = 0; round <= emitters.size(); ++round)
        for (size_t i = 0; i < emitters.size(); ++i) {
            const EmitterDescription& e = emitters[i];
            int64_t n = e.MaxParticles;
            // All bursts count in full, even when they are too far apart in time for their
            // particles to meet, so the estimate may be higher than what a frame really holds.
            for (const auto& burst : e.Bursts)
                n += burst.second;
            for (size_t p = 0; p < emitters.size(); ++p)
                if (emitters[p].Death.Emitter == int32_t(i))
                    n += std::min<int64_t>(most[p] * emitters[p].Death.Count, kMaxDescribedParticles + 1);
            // Capped at one above the limit. That is still enough to make the total fail, and it
            // keeps the product with the death count in the next round small enough for 64 bits.
            most[i] = std::min<int64_t>(n, kMaxDescribedParticles + 1);
        }
    int64_t total = 0;
    for (int64_t n : most)
        total += n;
    if (total > kMaxDescribedParticles)
        Fail(list, "emitters",
             "at most " + std::to_string(kMaxDescribedParticles) +
                 " particles at once over all emitters (max_particles, bursts, and on_death counts times their "
                 "parents' particles)");
}

// Builds a fresh description and returns it whole, or throws. Checks that need a single value sit
// with its reader, while those that compare emitters wait until all of them have been read.
EffectDescription ReadRoot(const JsonValue& root) {
    Object(root, "", "an object with \"lumivo_effect\": 1 and \"emitters\"");
    // Comes before the version check, so a description that has both an unknown root key and
    // another version number is refused for the key.
    CheckKeys(root, "",
              {"lumivo_effect", "name", "seed", "origin", "path", "loop", "fade_out", "motion_blur", "emitters"});
    const JsonValue* version = Find(root, "lumivo_effect");
    if (!version) Fail(root, "", "the key \"lumivo_effect\": 1");
    if (version->Type != Kind::Number || version->Number != 1.0)
        Fail(*version, "lumivo_effect", "1 (the only version of the format)");
    EffectDescription d;
    if (const JsonValue* name = Find(root, "name")) {
        if (name->Type != Kind::String || name->Text.size() > 200) Fail(*name, "name", "a text of at most 200 bytes");
        d.Name = name->Text;
    }
    if (const JsonValue* seed = Find(root, "seed")) {
        // The upper bound is 2^53 - 1, up to which a double holds every whole number exactly, so
        // the comparisons on Number are exact. The seed itself is taken from the parser's unsigned
        // value and not converted from the double.
        if (seed->Type != Kind::Number || !seed->Integer || seed->Number < 0.0 || seed->Number > 9007199254740991.0)
            Fail(*seed, "seed", "a whole number from 0 to 9007199254740991");
        d.Seed = seed->Unsigned;
    }
    if (const JsonValue* origin = Find(root, "origin")) d.Origin = Position(*origin, "origin");
    if (const JsonValue* path = Find(root, "path")) ReadPath(*path, d);
    // Has to be read before fade_out, whose check looks at d.Seamless; swapped, the conflict
    // between the two would go unnoticed.
    if (const JsonValue* loop = Find(root, "loop")) {
        if (loop->Type != Kind::String || (loop->Text != "none" && loop->Text != "seamless"))
            Fail(*loop, "loop", "\"none\" or \"seamless\"");
        d.Seamless = loop->Text == "seamless";
    }
    if (const JsonValue* fade = Find(root, "fade_out")) {
        d.FadeOut = static_cast<float>(Number(*fade, "fade_out", 0.0, 3600.0, "seconds " + Range(0, 3600)));
        // A fade at the end of the duration would break the loop at its seam.
        if (d.Seamless && d.FadeOut > 0.0f) Fail(*fade, "fade_out", "no fade_out beside \"loop\": \"seamless\"");
    }
    if (const JsonValue* blur = Find(root, "motion_blur")) {
        Object(*blur, "motion_blur", "{\"shutter_angle\": degrees, \"samples\": n}");
        CheckKeys(*blur, "motion_blur", {"shutter_angle", "samples"});
        // Set only when the key is present, so "motion_blur": {} means a shutter open for half the
        // frame, while a description without the key keeps the default angle of the struct. An
        // explicit angle, 0 included, replaces it.
        d.Blur.ShutterAngle = 180.0f;
        if (const JsonValue* a = Find(*blur, "shutter_angle"))
            d.Blur.ShutterAngle =
                static_cast<float>(Number(*a, "motion_blur.shutter_angle", 0.0, 360.0, "degrees " + Range(0, 360)));
        if (const JsonValue* s = Find(*blur, "samples"))
            d.Blur.Samples = Integer(*s, "motion_blur.samples", 1, 64, "a whole number from 1 to 64");
    }
    const JsonValue* list = Find(root, "emitters");
    const std::string expected = "a list of 1 to " + std::to_string(kMaxEmitters) + " emitters";
    if (!list) Fail(root, "", "the key \"emitters\": " + expected);
    if (list->Type != Kind::Array || list->Items.empty() || list->Items.size() > kMaxEmitters)
        Fail(*list, "emitters", expected);
    // Keeps the order of the list, so d.Emitters[i] was read from list->Items[i]. The on_death
    // indices count in this order, and CheckDeathLinks uses the match to find the text behind an
    // emitter.
    for (size_t i = 0; i < list->Items.size(); ++i)
        d.Emitters.push_back(ReadEmitter(list->Items[i], "emitters[" + std::to_string(i) + "]"));
    // The links are checked before the budget, because CheckParticleBudget counts on chains that
    // end: its fixed number of rounds settles the figures only without a cycle.
    CheckDeathLinks(*list, d.Emitters);
    CheckParticleBudget(*list, d.Emitters);
    return d;
}

} // namespace

// Turns the exceptions of the readers into a return value. On failure *out keeps its former
// content, since it is assigned only after ReadRoot has succeeded, and *message gets the error
// formatted against the text; on success *message is not touched. Only DescriptionError is caught,
// so a failed allocation, for one, passes through to the caller.
bool ReadDescription(std::string_view text, EffectDescription* out, std::string* message) {
    try {
        // Tested before parsing, so that an oversized text costs no more than this comparison.
        if (text.size() > kMaxDescriptionBytes)
            throw DescriptionError(0, "",
                                   "expected a description of at most 1 MiB (this one has " +
                                       std::to_string(text.size()) + " bytes)");
        const JsonValue root = ParseJson(text, kMaxValues, 32);
        *out = ReadRoot(root);
        return true;
    } catch (const DescriptionError& e) {
        *message = FormatError(text, e);
        return false;
    }
}

} // namespace lumivo::describe
