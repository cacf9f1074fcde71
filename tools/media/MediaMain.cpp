// lumivo-media: writes our particle images into a directory, under every file name the
// presets use. Run by the build; the output is the same bytes on every run.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "Sprites.h"

namespace {

// Draws a fixed table of sprites and writes each one as BMP or PNG into the directory given on the
// command line. Each table entry pairs a file name with a function that draws the image, and the
// loop in main draws and writes them in table order. The exit code is 2 for wrong usage, 1 when
// the directory or a file cannot be written, and 0 when all files are out.
struct MediaFile {
    const char* name;
    std::function<lumivo::media::SpriteImage()> draw;
    bool bmp;
};

} // namespace

int main(int argc, char** argv) {
    using namespace lumivo::media;
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumivo-media OUTPUT_DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    // A directory that already exists is no error, so the tool can run again over its earlier
    // output. The error_code overload reports failure here instead of throwing.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "lumivo-media: error: cannot create %s: %s\n", directory.c_str(), error.message().c_str());
        return 1;
    }

    const std::vector<MediaFile> files = {
        {"particle-2.bmp", [] { return DrawSoftGlow(128, true); }, true},
        {"particle-2.PNG", [] { return DrawStarGlow(128); }, false},
        {"Jet2.png", [] { return DrawJetStreak(128); }, false},
        {"Jet_Smoke2.png", [] { return DrawSmokePuff(128); }, false},
        {"Gurgle.png", [] { return DrawBubble(128, 0.86f, 0.04f, false); }, false},
        {"Gurgle01.png", [] { return DrawBubble(64, 0.8f, 0.07f, false); }, false},
        {"Gurgle02.png", [] { return DrawBubble(64, 0.82f, 0.06f, true); }, false},
        {"SNOW.png", [] { return DrawSnowflake(128); }, false},
        {"explosion.png", [] { return DrawFireBurst(256); }, false},
        {"darkspot.png", [] { return DrawDarkSpot(128); }, false},
        // The looks' images: a soft dot, and sheets of 2 x 2 frames of a turning leaf and
        // a turning piece of confetti.
        {"soft-dot.png", [] { return DrawSoftGlow(64, false); }, false},
        {"emblem.png", [] { return DrawEmblem(192); }, false},
        {"leaf-sheet.png",
         [] {
             // Frames fill the sheet row by row. The widths are 1, 0.55, 0.15 and 0.55 of the full
             // leaf, so it turns nearly edge on and back, and the last frame leads into the first
             // again.
             return ComposeSheet({DrawLeaf(64, 0.0f), DrawLeaf(64, 0.45f), DrawLeaf(64, 0.85f), DrawLeaf(64, 0.45f)},
                                 2);
         },
         false},
        {"confetti-sheet.png",
         [] {
             // At a turn of 0.92 the half-width would be 0.04, which DrawConfettiPiece raises to
             // 0.06 so that the piece stays visible. Four frames of 32 pixels make a sheet of 64 x
             // 64.
             return ComposeSheet({DrawConfettiPiece(32, 0.0f), DrawConfettiPiece(32, 0.5f),
                                  DrawConfettiPiece(32, 0.92f), DrawConfettiPiece(32, 0.5f)},
                                 2);
         },
         false},
    };
    for (const MediaFile& file : files) {
        const std::string path = (directory / file.name).string();
        // Drawn only when its turn comes, so one finished image is held at a time.
        const SpriteImage image = file.draw();
        // The first failed write ends the run; files written before it stay in the directory.
        if (!(file.bmp ? image.WriteBmp(path) : image.WritePng(path))) {
            std::fprintf(stderr, "lumivo-media: error: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
