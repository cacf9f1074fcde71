// The source's settings as OBS stores them (names, defaults, the properties view) and as the
// source uses them, checked: a scene collection is a file anyone may edit, so every value is
// checked again here whatever the sliders allow.
#pragma once

#include <optional>
#include <string>

#include <obs-module.h>

#include "FrameProducer.h"

namespace lumivo::obs {

struct SourceSettings {
    int preset = 4;           // Snow
    double amount = 100.0;    // percent of the preset's own particle count
    double size = 100.0;      // percent of the preset's own particle size
    double offsetX = 0.0;     // emitter offset from the preset's own place, in frame widths
    double offsetY = 0.0;     // in frame heights, downwards
    double loopSeconds = 0.0; // 0: no loop
    double speed = 1.0;       // effect seconds per second
    bool restartOnShow = true;
    int threads = 2;
};

void SetDefaults(obs_data_t* data);
SourceSettings ReadSettings(obs_data_t* data);

// A one-line reason when a value is unusable (out of range, not a number); empty when all are.
std::string CheckSettings(const SourceSettings& settings);

// The properties view; `status`, unless empty, is shown at its head (as an error when `isError`).
obs_properties_t* MakeProperties(const std::string& status, bool isError);

// The engine's recipe for these settings on a canvas of width x height, from the preset's own
// count, size and place. Throws host::LoadError when no engine can be made.
Recipe MakeRecipe(const host::EngineLibrary& library, const SourceSettings& settings, int width, int height);

} // namespace lumivo::obs
