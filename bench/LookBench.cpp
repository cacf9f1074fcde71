// lumivo-lookbench: the figures of one effect description at a frame size on a number
// of workers: a seek to 3600 s from a fresh engine, playback (consecutive frames at
// 30 fps), and the simulation's cost per particle tick (the model alone). With --png
// it writes the frame at a time as a PNG over a dark background, for looking at.
// With --check it only reads the description (and finds its images) and says why not;
// --sheet OUT.png T FILE... makes a contact sheet of several at one time.
//   lumivo-lookbench FILE.json [--check] [--size WxH] [--workers N] [--seconds S] [--duration D]
//                    [--png OUT --at T]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "WorkerLimit.h"
#include "describe/DescribedEffect.h"
#include "describe/DescriptionReader.h"
#include "effect/LumivoBase.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<uint8_t> Dark(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 24; // blue first, as the host's bytes are
        pixels[i + 1] = 14;
        pixels[i + 2] = 12;
        pixels[i + 3] = 255;
    }
    return pixels;
}

struct Engine {
    lumivo::LumivoBase system;
    std::vector<uint8_t> pixels;
    int width, height;
    Engine(const std::string& text, const std::string& base, int w, int h, double duration)
        : pixels(Dark(w, h)), width(w), height(h) {
        system.SetAspectRatio(w, h);
        system.SetDuration(duration);
        system.SetOutputFrame(pixels.data(), w, h, 0);
        std::string message;
        if (system.SetEffectDescription(text.data(), int32_t(text.size()), base.c_str(), &message) != 0) {
            std::fprintf(stderr, "lumivo-lookbench: %s\n", message.c_str());
            std::exit(1);
        }
    }
    void Frame(double t) {
        system.SeekTo(t);
        system.Render();
    }
};

std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string FolderOf(const std::string& file) {
    return file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/'));
}

// --sheet OUT.png T FILE...: each description's frame at T seconds (its loop 5 s long),
// 480 x 270 each, four to a row.
int ContactSheet(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string out = argv[2];
    const double at = std::atof(argv[3]);
    const int tileWidth = 480, tileHeight = 270, columns = 4;
    const int count = argc - 4, rows = (count + columns - 1) / columns;
    std::vector<uint8_t> sheet = Dark(tileWidth * columns, tileHeight * rows);
    for (size_t i = 0; i + 3 < sheet.size(); i += 4)
        std::swap(sheet[i], sheet[i + 2]); // the PNG's red first
    for (int i = 0; i < count; ++i) {
        Engine engine(ReadText(argv[4 + i]), FolderOf(argv[4 + i]), tileWidth, tileHeight, 5.0);
        engine.Frame(at);
        const int left = (i % columns) * tileWidth, top = (i / columns) * tileHeight;
        for (int y = 0; y < tileHeight; ++y)
            for (int x = 0; x < tileWidth; ++x) {
                const uint8_t* p = &engine.pixels[(size_t(y) * tileWidth + x) * 4];
                uint8_t* q = &sheet[((size_t(top + y) * tileWidth * columns) + left + x) * 4];
                q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255; // blue first in the host's bytes
            }
    }
    if (!stbi_write_png(out.c_str(), tileWidth * columns, tileHeight * rows, 4, sheet.data(), tileWidth * columns * 4))
        return 1;
    std::printf("wrote %s (%d looks at %.2f s)\n", out.c_str(), count, at);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumivo-lookbench FILE.json [--check] [--size WxH] [--workers N] [--seconds S] "
                             "[--duration D] [--png OUT --at T]\n");
        return 2;
    }
    if (std::string(argv[1]) == "--sheet") return ContactSheet(argc, argv);
    const std::string file = argv[1];
    int width = 1920, height = 1080, workers = 2;
    double seconds = 4.0, at = 2.0, duration = 5.0;
    std::string png;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--size")
            std::sscanf(value.c_str(), "%dx%d", &width, &height);
        else if (key == "--workers")
            workers = std::atoi(value.c_str());
        else if (key == "--seconds")
            seconds = std::atof(value.c_str());
        else if (key == "--png")
            png = value;
        else if (key == "--at")
            at = std::atof(value.c_str());
    }
    const std::string text = ReadText(file);
    const std::string base = FolderOf(file);
    if (argc > 2 && std::string(argv[2]) == "--check") {
        lumivo::LumivoBase system;
        std::string message;
        if (system.SetEffectDescription(text.data(), int32_t(text.size()), base.c_str(), &message) != 0) {
            std::printf("%s\n", message.c_str());
            return 1;
        }
        return 0;
    }
    lumivo::bench::WorkerLimit limit(workers);

    if (!png.empty()) {
        Engine engine(text, base, width, height, duration);
        engine.Frame(at);
        // The host's bytes are blue, green, red, alpha; the additive blend clears alpha, as
        // for the presets: the PNG shows the colours.
        for (size_t i = 0; i + 3 < engine.pixels.size(); i += 4) {
            std::swap(engine.pixels[i], engine.pixels[i + 2]);
            engine.pixels[i + 3] = 255;
        }
        if (!stbi_write_png(png.c_str(), width, height, 4, engine.pixels.data(), width * 4)) return 1;
        std::printf("wrote %s (%zu sprites at %.3f s)\n", png.c_str(), engine.system.DescribedSprites().size(), at);
        return 0;
    }

    {
        Engine engine(text, base, width, height, duration);
        engine.Frame(0.0); // bring-up, untimed
        const Clock::time_point start = Clock::now();
        engine.system.SeekTo(3600.5); // not a multiple of a loop's duration: a full replay
        const double seek = Since(start);
        std::printf("seek to 3600.5 s: %.2f ms (%zu sprites, %llu steps)\n", seek * 1e3,
                    engine.system.DescribedSprites().size(),
                    (unsigned long long)engine.system.Described()->StepsTaken());
    }
    {
        Engine engine(text, base, width, height, duration);
        // Steady playback: from 10 s on (a loop's later cycles), consecutive frames at 30 fps.
        engine.Frame(10.0);
        const int frames = int(seconds * 30.0);
        const Clock::time_point start = Clock::now();
        size_t sprites = 0;
        for (int f = 1; f <= frames; ++f) {
            engine.Frame(10.0 + f / 30.0);
            sprites += engine.system.DescribedSprites().size();
        }
        const double elapsed = Since(start);
        std::printf("playback %dx%d on %d workers: %.1f fps (%.0f sprites a frame)\n", width, height, workers,
                    frames / elapsed, double(sprites) / frames);
    }
    {
        // The model alone, replaying every particle from its birth at each of 30 times.
        lumivo::describe::EffectDescription d;
        std::string message;
        lumivo::describe::ReadDescription(text, &d, &message);
        lumivo::describe::EffectLayout layout;
        layout.Aspect = float(width) / float(height);
        layout.Duration = duration;
        lumivo::describe::DescribedEffect model(d, layout);
        model.SetReplayOnly(true);
        std::vector<lumivo::DescribedSprite> sprites;
        std::vector<lumivo::describe::SpriteBatch> batches;
        uint64_t steps = 0;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 30; ++i) {
            model.Evaluate(100.0 + i * 0.1, &sprites, &batches);
            steps += model.StepsTaken();
        }
        const double elapsed = Since(start);
        std::printf("simulation (replay from birth): %.2f ns per particle tick over %llu ticks\n",
                    elapsed * 1e9 / double(steps ? steps : 1), (unsigned long long)steps);
    }
    return 0;
}
