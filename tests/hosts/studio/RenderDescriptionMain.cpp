// The oracle of the studio's browser test: a description file rendered through the public
// interface and the extension alone (no studio code), as any host brings it up: preset 0,
// the canvas's aspect, a duration, the frame, Initialize, the frame rate and the
// description; then one SeekTo and Render over opaque black. Writes the raw frame
// (B, G, R, A).
// render-description FILE SECONDS WIDTH HEIGHT DURATION FPS OUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "ThisModule.h"

int main(int argc, char** argv) {
    using namespace lumivo;
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s FILE SECONDS WIDTH HEIGHT DURATION FPS OUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double seconds = std::atof(argv[2]), duration = std::atof(argv[5]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]), fps = std::atoi(argv[6]);
    const std::string folder = std::string(argv[1]).substr(0, std::string(argv[1]).find_last_of('/'));
    try {
        const auto library = host::EngineLibrary::Find(
            host::EngineLibraryCandidates(host::ThisModuleLayout(host::ExecutableDirectory())));
        host::EngineHandle engine = library->CreateEngine();
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4, 0);
        for (size_t i = 3; i < frame.size(); i += 4)
            frame[i] = 255;
        const int divisor = std::gcd(width, height);
        engine->SetEffectType(0);
        engine->SetAspectRatio(width / divisor, height / divisor);
        EffectSettings settings;
        engine->GetSettings(&settings);
        engine->SetSettings(&settings);
        engine->SetDuration(duration);
        engine->SetOutputFrame(frame.data(), width, height, 0);
        if (engine->Initialize() != S_OK) throw std::runtime_error("Initialize failed");
        ILumivoEngineExt* ext = library->Extension(engine.get());
        char message[512] = {};
        if (!ext || ext->SetFrameRate(fps, 1) != S_OK ||
            ext->SetEffectDescription(text.data(), static_cast<int32_t>(text.size()), folder.c_str(), message,
                                      sizeof message) != S_OK)
            throw std::runtime_error(std::string("the description was refused: ") + message);
        engine->SeekTo(seconds);
        engine->Render();
        std::ofstream out(argv[7], std::ios::binary);
        out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        return out.good() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "render-description: %s\n", error.what());
        return 1;
    }
}
