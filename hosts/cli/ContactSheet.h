// A contact sheet: one row per effect, one column per moment of the clip, each cell a
// rendered frame with its time written above it and the effect's name on the left.
#pragma once

#include <string>
#include <vector>

#include "EffectSession.h"
#include "ImageFiles.h"

namespace lumivo::cli {

struct SheetRequest {
    std::vector<host::EngineRecipe> rows; // each with the cell's frame size
    std::vector<double> times;
    std::string background;
    FrameRate fps = kDefaultFps;
    double preroll = 0.0; // the effect's time ahead of the columns' times
};

// Renders every cell and returns the assembled sheet. Throws RenderError.
Frame RenderContactSheet(const EngineLibrary& library, const SheetRequest& request, bool quiet);

// "2.5s", "1.33s": the time label of a column.
std::string TimeLabel(double seconds);

} // namespace lumivo::cli
