// The texts our hosts take from users, fuzzed where they are read: the emitter path and
// frame rate syntaxes, lumivo-render's option reader and checks (which run no program:
// ffprobe is the main program's to ask), and the frei0r plugin's string and
// number parameters driven through construct, set, get, update and destruct, with
// guard bytes around the frames so that a write outside them is found. Every accepted
// value must keep the promise its reader states.
extern "C" {
#include <frei0r.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "FrameRate.h"
#include "FuzzInput.h"
#include "Options.h"
#include "PathText.h"
#include "lumivo/ILumivoEngineExt.h"

namespace {

using lumivo::fuzz::Reader;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "host text check failed: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// Words that make the readers go deep, spliced between raw bytes.
const char* const kWords[] = {"--fps",      "--path",     "--preset",
                              "--size",     "--time",     "-o",
                              "--frames",   "--count",    "--shard",
                              "--start",    "--end",      "--duration",
                              "out.png",    "a_%04d.png", "x.mp4",
                              "--aspect",   "1:1000",     "0:0.5,0.5",
                              "30000/1001", "29.97",      "1e308",
                              "nan",        "inf",        "-",
                              ":",          ",",          "/",
                              ".",          " ",          ";",
                              "0",          "9",          "--path-smooth",
                              "Snow",       "all"};

std::string Text(Reader& in) {
    std::string text;
    const int parts = in.Byte() % 12;
    for (int i = 0; i < parts; ++i) {
        const uint8_t b = in.Byte();
        if (b < 0x80)
            text += kWords[b % std::size(kWords)];
        else
            text += static_cast<char>(in.Byte());
    }
    return text;
}

void PathText(Reader& in) {
    std::string error;
    const std::vector<LumivoPathKey> keys = lumivo::host::ParsePathText(Text(in), &error);
    if (keys.empty()) {
        Check(!error.empty() && error.find('\n') == std::string::npos, "a refused path without its one line");
        Check(error.size() < 400, "a refused path's line floods the terminal");
        return;
    }
    Check(keys.size() <= size_t(lumivo::PATH_MAX_KEYS), "a path of too many keys");
    for (size_t i = 0; i < keys.size(); ++i) {
        Check(std::isfinite(keys[i].Time) && std::isfinite(keys[i].X) && std::isfinite(keys[i].Y), "a key not finite");
        Check(i == 0 || keys[i - 1].Time < keys[i].Time, "key times not increasing");
    }
}

void FrameRateText(Reader& in) {
    lumivo::cli::FrameRate rate;
    if (!lumivo::cli::ParseFrameRate(Text(in), &rate)) return;
    Check(rate.num > 0 && rate.den > 0, "a rate that is not positive");
    Check(std::gcd(rate.num, rate.den) == 1, "a rate not reduced");
}

void Options(Reader& in) {
    std::vector<std::string> args;
    const int count = in.Byte() % 10;
    for (int i = 0; i < count; ++i)
        args.push_back(Text(in));
    try {
        lumivo::cli::RenderOptions options = lumivo::cli::ReadOptions(args);
        lumivo::cli::CheckOptions(options, std::nullopt);
    } catch (const std::exception&) {
        // refused, as it may be: what matters is that nothing else happens
    }
}

constexpr uint32_t kGuard = 0xA5C3E1F7u;
constexpr size_t kGuardWords = 16;

// A frame with guard words either side.
struct GuardedFrame {
    explicit GuardedFrame(size_t pixels) : Words(pixels + 2 * kGuardWords, kGuard) {
        for (size_t i = 0; i < pixels; ++i)
            Words[kGuardWords + i] = uint32_t(i * 2654435761u);
    }
    uint32_t* Pixels() { return Words.data() + kGuardWords; }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuardWords; ++i)
            if (Words[i] != kGuard || Words[Words.size() - 1 - i] != kGuard) return false;
        return true;
    }
    std::vector<uint32_t> Words;
};

const double kNumbers[] = {0.0, 0.5, 1.0, 0.1, 0.25, 0.75, 0.9, 2.0, -1.0, 1e9, -1e9, 1e308, 1e-300, NAN, INFINITY};
const double kTimes[] = {0.0, 0.04, 1.0, 2.5, 9.99, 100.0, -1.0, 1e12, NAN};
const unsigned kSides[] = {16, 24, 33, 64, 1, 2, 0};

void Frei0rSession(Reader& in) {
    const unsigned width = kSides[in.Byte() % std::size(kSides)], height = kSides[in.Byte() % std::size(kSides)];
    f0r_plugin_info_t info;
    f0r_get_plugin_info(&info);
    f0r_instance_t instance = f0r_construct(width, height);
    if (!instance) return;
    GuardedFrame input(size_t(width) * height), output(size_t(width) * height);
    std::vector<std::string> texts; // strings the host keeps alive while it sets them
    const int operations = in.Byte() % 16;
    for (int op = 0; op < operations && !in.AtEnd(); ++op) {
        int index = int(in.Byte() % uint8_t(info.num_params + 1)); // one past the last too
        if (in.Byte() == 0xFF) index = -1;
        f0r_param_info_t param{};
        if (index >= 0 && index < info.num_params) f0r_get_param_info(&param, index);
        switch (in.Byte() % 3) {
        case 0: {
            if (param.type == F0R_PARAM_STRING) {
                texts.push_back(Text(in));
                char* value = texts.back().data();
                f0r_set_param_value(instance, &value, index);
            } else {
                // Room for any kind of value: a double, a position, a colour.
                double value[4];
                std::fill(std::begin(value), std::end(value), in.Pick(kNumbers));
                f0r_set_param_value(instance, value, index);
            }
            break;
        }
        case 1: {
            if (param.type == F0R_PARAM_STRING) {
                char* value = nullptr;
                f0r_get_param_value(instance, &value, index);
            } else {
                double value[4] = {};
                f0r_get_param_value(instance, value, index);
            }
            break;
        }
        case 2:
            f0r_update(instance, in.Pick(kTimes), (in.Byte() & 1) ? input.Pixels() : nullptr, output.Pixels());
            Check(output.GuardsIntact(), "the plugin wrote outside the host's frame");
            break;
        }
    }
    f0r_destruct(instance);
    Check(input.GuardsIntact() && output.GuardsIntact(), "the plugin wrote outside the host's frames");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = f0r_init() == 1;
    Check(initialised, "f0r_init");
    Reader in(data, size);
    switch (in.Byte() % 4) {
    case 0:
        PathText(in);
        break;
    case 1:
        FrameRateText(in);
        break;
    case 2:
        Options(in);
        break;
    case 3:
        Frei0rSession(in);
        break;
    }
    return 0;
}
