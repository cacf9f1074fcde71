// The --help text of lumivo-render.
#include "Usage.h"
#include "OptionTable.h"
#include "Options.h"

namespace lumivo::cli {

// Joins a fixed introduction, the option list that host::OptionTableHelp makes from
// RenderOptionTable(), and fixed examples with the exit statuses into one string. The list comes
// from the same table in which ReadOption looks up flags, so a row's help sits beside the code
// that reads it. The examples and exit statuses are plain text here and have to be kept in step
// with the options and error kinds by hand. Nothing is printed; the caller gets the text.
std::string UsageText() {
    std::string text = R"(Usage: lumivo-render [OPTIONS] -o OUTPUT
       lumivo-render [OPTIONS] --contact-sheet SHEET.png

Renders a Lumivo particle effect over a background into a PNG frame, a PNG
sequence, an MP4, WebM or MOV video (encoded by ffmpeg), or a contact sheet.
Outputs appear whole under their name or not at all (also on Ctrl-C).

)" + host::OptionTableHelp(RenderOptionTable()) +
                       R"(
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

Exit status: 0 done; 2 refused before anything started (a bad option or value,
or a file named that is missing or cannot be used); 1 failed while working;
128+N stopped by signal N.
)";
    return text;
}

} // namespace lumivo::cli
