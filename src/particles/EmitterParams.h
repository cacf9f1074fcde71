// The emitter-parameter block of an effect: what a preset writes, what the settings
// adjust and what particle generation reads. Members keep the declared order of the
// block's definition because hosts' effects are described in that order.
#pragma once

#include <cstdint>

#include "programs/ProgramData.h"

namespace lumivo {

// The one constant empty wide string of the library. An empty texture name loads no
// image; every unnamed texture slot points here.
const wchar_t* EmptyTextureName();

// Every member starts at zero (texture names at the empty string) so that members no
// preset has written yet still have defined values when generation reads them.
struct EmitterParams {
    int32_t ParticleCount = 0;
    float EmissionInterval = 0.0f; // ms between releases
    int32_t Additive = 0;          // non-zero: additive blending
    int32_t ImageCount = 0;        // images in use, 1 to 3
    float ImageChance[3] = {};     // shares of images 0 and 1; the third is never read
    float ImageSize[3] = {};
    float SizeVariation = 0.0f; // percent
    int32_t ImageSizeMode[3] = {};
    float ImageAlpha[3] = {};
    Float4 Gravity = {};        // only y is used
    float ImageLife[3] = {};    // ms
    float LifeVariation = 0.0f; // percent
    Float4 Velocity = {};
    Float4 VelocityFlip = {};
    Float4 VelocityVariation = {}; // percent
    Float4 ImagePosition[3] = {};
    Float4 PositionSpread = {}; // percent of the canvas extent
    Float4 Color = {};
    const wchar_t* TextureName[3] = {EmptyTextureName(), EmptyTextureName(), EmptyTextureName()}; // not owned
};

} // namespace lumivo
