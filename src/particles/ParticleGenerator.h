// Deterministic generation of the initial particle array from the emitter parameters.
// Every run re-seeds the calling thread's generator with 1, so equal inputs always
// give byte-identical arrays whatever was drawn before.
#pragma once

#include <cstdint>

#include "particles/EmitterParams.h"
#include "programs/ProgramData.h"

namespace lumivo {

// Fills records[0 .. count-1] in index order; the array must hold count records.
// Each particle starts dead, waiting out a release delay; one batch of batchSize
// particles is released per tick (0 or less behaves like 1). A releaseShare other than 1
// (the extension's release pace, positive) releases that share of a batch per tick
// instead, particle i at tick floor(i / (batch * share)), so that a count scaled by the
// same share builds up in the preset's own time.
// With an ImageCount outside 1 to 3 no image is chosen and ImageIndex, particleSize,
// particleAlpha and life.z keep what the array held.
void GenerateParticles(const EmitterParams& emitter, int32_t canvasWidth, int32_t canvasHeight, int32_t batchSize,
                       ParticleRecord* records, uint32_t count, double releaseShare = 1.0);

// The image a particle wears for its share draw r (0 to 99): 0, 1 or 2, or -1 when
// ImageCount is outside 1 to 3.
int32_t ChooseImage(const EmitterParams& emitter, int32_t r);

} // namespace lumivo
