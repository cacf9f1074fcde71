// The --help text of lumivo-render.
#include "ImageFiles.h"
#include "Options.h"
#include "Presets.h"
#include "image/ImageDecoder.h"

namespace lumivo::render {

// Builds the help text as one string, joining raw literals with values that other code owns: the
// effect names from PresetList and the size limits for particle images and backgrounds. Those
// parts follow their source by themselves, while the other numbers, such as the 0..6 index range,
// the 8192 frame side and the defaults, are typed into the text and have to be edited by hand when
// the behaviour changes. The function takes no input and keeps no state, so it can be called at
// any time, before any option has been read.
std::string UsageText() {
    // Raw literals keep each space and line break as typed, so the column layout here is the
    // layout on screen, and source indentation must not be added inside them. A literal ends at
    // the first closing parenthesis followed directly by a double quote, so that pair can't appear
    // in the help text itself. Where a value is spliced in, the next literal supplies its own
    // separator: the one after PresetList starts with a space, and the one after the image size
    // starts with a line break. With a limit of 4096 the image line would end in "at most
    // 4096x4096".
    std::string text = R"(Usage: lumivo-render [OPTIONS] -o OUTPUT
       lumivo-render [OPTIONS] --contact-sheet SHEET.png

Renders a Lumivo particle effect over a background into a PNG frame, a PNG
sequence, an MP4, WebM or MOV video (encoded by ffmpeg), or a contact sheet.
Outputs appear whole under their name or not at all (also on Ctrl-C).

Effect:
  -p, --preset NAME|INDEX   effect: )" +
                       PresetList() +
                       R"( (any case) or 0..6;
                            "all" makes a contact sheet of every effect
                            (default Fountain)
  -n, --count N             number of particles (default: the effect's own)
      --particle-size S     particle size in canvas units (the canvas is 1000 high)
      --position X,Y        emitter position as fractions of the frame from its top-left
                            corner: 0.5,0.5 is the centre, 0.5,0.9 near the bottom
      --path "T:X,Y ..."    move the emitter along keys (seconds of the effect, positions
                            as for --position), for example "0:0.2,0.9 4:0.8,0.9":
                            particles are born along the path and stay behind as a trail
      --path-smooth         a smooth curve through the keys (default: straight lines)
      --texture FILE        particle image; up to three times (sets how many are used):
                            PNG, JPEG, BMP, TGA or GIF, at most )" +
                       std::to_string(image::kMaxImageDimension) + "x" + std::to_string(image::kMaxImageDimension) +
                       R"(
      --aspect X:Y          aspect ratio of the effect canvas (default: the frame's)

Time:
  -t, --time SECONDS        render one frame at this time (with a .png output)
  -d, --duration SECONDS    effect length: it loops over it and fades out over its
                            last half second; 0 means no loop (default 8, or the
                            length of a video background)
      --start SECONDS       first frame of the clip (default 0)
      --end SECONDS         end of the clip (default: the duration)
      --fps RATE            frames per second: 25, 30000/1001 or 29.97 (default 30,
                            or the rate of a video background)

Picture:
  -s, --size WxH            frame size, each side 1 to 8192 (default 1280x720, or the
                            size of a video background)
  -b, --background VALUE    #RRGGBB, #RGB or a colour name (black, white, grey, navy...),
                            gradient:#RRGGBB:#RRGGBB (top to bottom), a PNG, JPEG, BMP or
                            TGA picture, any picture or video ffmpeg reads, or
                            transparent (also: none) for the particles alone with alpha
                            (default gradient:#1c2a4a:#05070d). A video sets the size,
                            rate and length of the clip, and its sound goes along.
                            Pictures: at most )" +
                       std::to_string(kMaxBackgroundSide) + " pixels a side, " +
                       std::to_string(kMaxBackgroundMegapixels) + R"( megapixels

Output:
  -o, --output FILE         NAME.png (one frame, needs --time), NAME_%04d.png (a PNG
                            sequence), NAME.mp4, NAME.webm or NAME.mov (need ffmpeg).
                            Transparent: PNG with alpha, WebM (VP9 with alpha), MOV
                            (ProRes 4444); MP4 has no alpha
      --contact-sheet FILE  a PNG grid: one row per effect, one column per moment
      --columns N           moments on the contact sheet (default 5)
      --cell WxH            contact-sheet cell size (default: a quarter of --size)

Pieces (for farms and resumed renders; see also lumivo-farm):
      --frames A:B          render only frames A to B (inclusive, from 0) of the clip
      --shard I/N           render the I-th (from 0) of N even, contiguous pieces of the
                            clip (or of --frames)
      --start-number K      number PNG-sequence files from K (frame i is file i+K)
      --skip-existing       leave the frames of a PNG sequence already written (files are
                            written whole, so a present one is finished)
      --encode-frames PAT   join the PNG sequence PAT (rendered by pieces with the same
                            options) into -o: a video, encoded exactly as a direct render,
                            or a PNG sequence (the files are moved)

Other:
  -q, --quiet               no progress bar, no summary
      --library PATH        the engine library to load (default: liblumivo.so next to
                            lumivo-render, then the installed one, then the system's)
  -h, --help                this text

Examples:
  lumivo-render --preset Fountain --time 2.5 -o fountain.png
  lumivo-render --preset snow --duration 10 --background '#203040' -o snow.mp4
  lumivo-render --preset Jet --position 0.8,0.5 --size 1920x1080 -o jet_%04d.png
  lumivo-render --preset Burst --background holiday.jpg -o burst.webm
  lumivo-render --preset Bubbles --background clip.mp4 --start 2 --end 6 -o bubbles.mp4
  lumivo-render --preset Snow --background transparent -o snow_layer.mov
  lumivo-render --preset all --contact-sheet presets.png
  lumivo-render --path "0:0.2,0.9 4:0.8,0.9" --time 4 -o trail.png
  lumivo-render --shard 0/4 -o work/f_%06d.png      (and 1/4, 2/4, 3/4 anywhere)
  lumivo-render --encode-frames work/f_%06d.png -o clip.mp4
)";
    // The last literal closes on a line of its own, so the text already ends with a line break and
    // a caller needn't add one. It also contains sequences such as %04d and %06d, which are meant
    // to be shown literally: print the string as data and never pass it as a printf format.
    return text;
}

} // namespace lumivo::render
