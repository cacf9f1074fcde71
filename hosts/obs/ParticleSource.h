// "Lumivo Particles": an OBS input source that draws an effect over whatever lies below it in
// the scene, at the canvas size and OBS's frame rate. OBS's video thread keeps the clock (whole
// frames, so the effect time of every frame is exact) and uploads finished frames; the
// rendering happens on the source's FrameProducer thread.
#pragma once

#include <obs-module.h>

namespace lumivo::obs {

// The source type OBS registers (id "lumivo_particles").
const obs_source_info& ParticleSourceInfo();

} // namespace lumivo::obs
