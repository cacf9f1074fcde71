// The --help text of lumivo-render.
#include "Options.h"
#include "Presets.h"

namespace lumivo::render {

std::string UsageText() {
    std::string text = R"(Usage: lumivo-render [OPTIONS] -o OUTPUT
       lumivo-render [OPTIONS] --contact-sheet SHEET.png

Renders a Lumivo particle effect over a background into a PNG frame, a PNG
sequence, an MP4 or WebM video (encoded by ffmpeg), or a contact sheet.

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
      --texture FILE        particle image; up to three times (sets how many are used)
      --aspect X:Y          aspect ratio of the effect canvas (default: the frame's)

Time:
  -t, --time SECONDS        render one frame at this time (with a .png output)
  -d, --duration SECONDS    effect length: it loops over it and fades out over its
                            last half second; 0 means no loop (default 8)
      --start SECONDS       first frame of the clip (default 0)
      --end SECONDS         end of the clip (default: the duration)
      --fps N               frames per second (default 30)

Picture:
  -s, --size WxH            frame size (default 1280x720)
  -b, --background VALUE    #RRGGBB, #RGB or a colour name (black, white, grey, navy...),
                            gradient:#RRGGBB:#RRGGBB (top to bottom), a PNG, JPEG, BMP or
                            TGA picture, or any picture or video ffmpeg reads
                            (default gradient:#1c2a4a:#05070d)

Output:
  -o, --output FILE         NAME.png (one frame, needs --time), NAME_%04d.png (a PNG
                            sequence), NAME.mp4 or NAME.webm (needs ffmpeg)
      --contact-sheet FILE  a PNG grid: one row per effect, one column per moment
      --columns N           moments on the contact sheet (default 5)
      --cell WxH            contact-sheet cell size (default: a quarter of --size)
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
  lumivo-render --preset all --contact-sheet presets.png
)";
    return text;
}

} // namespace lumivo::render
