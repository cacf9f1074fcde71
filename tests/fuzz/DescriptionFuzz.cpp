// Fuzz driver for effect descriptions: the first byte chooses the mode.
//   even: the bytes after it are a description's text for the reader; one that is
//         accepted is then modelled at three times taken from its own bytes.
//   odd:  the bytes drive a generator of valid descriptions (every key in its range,
//         as the schema states them), which is read, modelled at random times and drawn
//         on a small frame through the particle system.
// The checks abort on a broken promise: a refusal is one non-empty line, an accepted
// text models without fault, sprites are finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "describe/DescribedEffect.h"
#include "describe/DescriptionReader.h"
#include "effect/LumivoBase.h"

namespace {

class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint32_t Next() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | (m_At < m_Size ? m_Data[m_At++] : 0u);
        return v;
    }
    double Between(double lo, double hi) { return lo + (hi - lo) * (Next() / 4294967295.0); }
    bool Chance() { return (Next() & 1u) != 0; }
    int Pick(int n) { return int(Next() % uint32_t(n)); }

  private:
    const uint8_t* m_Data;
    size_t m_Size, m_At = 0;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

std::string Num(double v) { return std::to_string(v); }
std::string Pair(Bytes& b, double lo, double hi, bool ordered) {
    double x = b.Between(lo, hi), y = b.Between(lo, hi);
    if (ordered && x > y) std::swap(x, y);
    return "[" + Num(x) + ", " + Num(y) + "]";
}

// A description that the schema and the reader accept, small enough that one input
// stays quick under the sanitizers (the reader's own limits are fuzzed in the other mode).
std::string Generate(Bytes& b) {
    std::string d =
        "{\"lumivo_effect\": 1, \"seed\": " + std::to_string(b.Next()) + ", \"origin\": " + Pair(b, -0.5, 1.5, false);
    if (b.Chance()) d += ", \"loop\": \"seamless\"";
    if (b.Chance()) d += ", \"motion_blur\": {\"shutter_angle\": " + Num(b.Between(0, 360)) + ", \"samples\": 2}";
    const int emitters = 1 + b.Pick(3);
    d += ", \"emitters\": [";
    for (int e = 0; e < emitters; ++e) {
        d += e ? ", {" : "{";
        const char* shapes[] = {"{\"point\": {}}", "{\"line\": {\"to\": [0.3, -0.2]}}",
                                "{\"rect\": {\"size\": [0.4, 0.1]}}",
                                "{\"circle\": {\"radius\": 0.2, \"edge\": true}}"};
        d += "\"shape\": " + std::string(shapes[b.Pick(4)]);
        d += ", \"rate\": " + Num(b.Between(0, 150));
        if (b.Chance()) d += ", \"bursts\": [[" + Num(b.Between(0, 3)) + ", " + std::to_string(b.Pick(60)) + "]]";
        d += ", \"max_particles\": " + std::to_string(1 + b.Pick(300));
        d += ", \"life\": " + Pair(b, 0.05, 1.5, true) + ", \"speed\": " + Pair(b, 0, 2, true);
        d += ", \"direction\": " + Num(b.Between(-360, 360)) + ", \"spread\": " + Num(b.Between(0, 360));
        d += ", \"gravity\": " + Pair(b, -3, 3, false) + ", \"drag\": " + Num(b.Between(0.01, 5)) +
             ", \"wind\": " + Pair(b, -1, 1, false);
        if (b.Chance())
            d += ", \"turbulence\": {\"strength\": " + Num(b.Between(0, 5)) +
                 ", \"scale\": " + Num(b.Between(0.001, 2)) + ", \"octaves\": " + std::to_string(1 + b.Pick(4)) + "}";
        if (b.Chance()) d += ", \"attractors\": [{\"at\": " + Pair(b, 0, 1, false) + ", \"strength\": 2}]";
        if (b.Chance())
            d += ", \"floor\": {\"y\": " + Num(b.Between(0, 1)) + "}";
        else if (b.Chance())
            d += ", \"kill_below\": " + Num(b.Between(0, 1));
        d += ", \"size\": [[0, " + Num(b.Between(0, 0.2)) + "], [1, " + Num(b.Between(0, 0.2)) + "]]";
        d += ", \"rotation\": " + Pair(b, -360, 360, true) + ", \"spin\": " + Pair(b, -720, 720, true);
        if (b.Chance()) d += ", \"stretch\": " + Num(b.Between(0, 1));
        if (b.Chance()) d += ", \"blend\": \"normal\"";
        if (b.Chance()) d += ", \"trail\": {\"length\": " + Num(b.Between(0.001, 0.5)) + ", \"count\": 3}";
        if (e + 1 < emitters && b.Chance())
            d += ", \"on_death\": {\"emitter\": " + std::to_string(e + 1) + ", \"count\": 3}";
        d += "}";
    }
    return d + "]}";
}

void Model(const lumivo::describe::EffectDescription& d, Bytes& b) {
    lumivo::describe::EffectLayout layout;
    layout.Duration = b.Between(0, 10);
    layout.CountScale = b.Between(0, 2);
    lumivo::describe::DescribedEffect model(d, layout);
    std::vector<lumivo::DescribedSprite> sprites;
    std::vector<lumivo::describe::SpriteBatch> batches;
    for (int i = 0; i < 3; ++i) {
        model.Evaluate(b.Between(0, 20), &sprites, &batches);
        for (const lumivo::DescribedSprite& s : sprites)
            Check(std::isfinite(s.Center.x) && std::isfinite(s.Center.y) && std::isfinite(s.Color.w));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Bytes b(data + 1, size - 1);
    if ((data[0] & 1u) == 0) {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        lumivo::describe::EffectDescription d;
        std::string message;
        if (!lumivo::describe::ReadDescription(text, &d, &message)) {
            Check(!message.empty() && message.find('\n') == std::string::npos);
            return 0;
        }
        for (lumivo::describe::EmitterDescription& e : d.Emitters)
            e.EmitShape.Points = {{0.5f, 0.5f}}; // as the engine gives an image shape
        // A text's own sizes may ask for more than one input should cost: bound it.
        for (lumivo::describe::EmitterDescription& e : d.Emitters)
            e.Rate = {{0.0, std::min(e.Rate.front().second, 2000.0)}};
        Model(d, b);
        return 0;
    }
    const std::string text = Generate(b);
    lumivo::LumivoBase system;
    std::string message;
    if (system.SetEffectDescription(text.data(), int32_t(text.size()), nullptr, &message) != 0) {
        std::fprintf(stderr, "generated description refused: %s\n%s\n", message.c_str(), text.c_str());
        std::abort();
    }
    std::vector<uint8_t> frame(64 * 36 * 4, 30);
    system.SetOutputFrame(frame.data(), 64, 36, 0);
    system.SetDuration(b.Between(0, 8));
    for (int i = 0; i < 3; ++i) {
        system.SeekTo(b.Between(0, 30));
        system.Render();
    }
    return 0;
}
