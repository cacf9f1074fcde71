// Emitter paths as text, the one syntax every host accepts (lumivo-render --path, the
// frei0r "path" parameter): keys separated by spaces or ';', each T:X,Y with T in
// seconds of the effect's time and X, Y fractions of the frame (0.5,0.5 the centre,
// 0,0 the top-left corner), for example "0:0.2,0.9 4:0.8,0.9". Numbers are read the same
// in every locale. The keys must satisfy ILumivoEngineExt::SetEmitterPath: 1 to 4096 of
// them, times strictly increasing, every number finite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lumivo/ILumivoEngineExt.h"

namespace lumivo::host {

// The keys of a path text, or none with a one-line reason in *error (the text is quoted
// in it shortened, so that a hostile one cannot flood a terminal).
std::vector<LumivoPathKey> ParsePathText(std::string_view text, std::string* error);

} // namespace lumivo::host
