// Many update steps in one pass: each record is advanced all its ticks while it sits
// in registers, instead of one pass over the whole array per tick. A record's life
// cycle (ParticleCycle.h) tells where it stands after any number of ticks, so only
// the live ticks since its latest respawn are really stepped, whatever the distance.
// The result is, bit for bit, what as many UpdateParticle steps give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "programs/ProgramData.h"

namespace lumivo {

// Vector instruction sets the lanes are compiled for. Portable runs on any machine.
enum class AdvanceIsa { Portable, Avx2 };

bool IsaSupported(AdvanceIsa isa);
// The fastest set this machine runs (checked once at run time).
AdvanceIsa BestAdvanceIsa();

// A byte range holding whole records (the form device views take); no alignment needed.
struct RecordBytes {
    uint8_t* Data = nullptr;
    size_t Count = 0; // records
};

// Advances records [first, end) by `ticks` update steps with the given gravity step:
// current receives the state after `ticks` steps, previous the state after ticks - 1.
// The input is read from `input`, which may be the very range of current or previous
// (each record is read before it is written). Records past input.Count read as zeros;
// records past an output's Count are not written there. With ticks 0 nothing changes.
void AdvanceRecords(RecordBytes input, RecordBytes current, RecordBytes previous, size_t first, size_t end,
                    uint64_t ticks, float gravityStep, AdvanceIsa isa = BestAdvanceIsa());

// The same over whole arrays of count records; previous may be null.
void AdvanceParticles(const ParticleRecord* in, ParticleRecord* current, ParticleRecord* previous, size_t count,
                      uint64_t ticks, float gravityStep, AdvanceIsa isa = BestAdvanceIsa());

} // namespace lumivo
