// Many update steps in one pass: each record is advanced all its ticks while it sits
// in registers, instead of one pass over the whole array per tick. A record's life
// cycle (ParticleCycle.h) tells where it stands after any number of ticks, so only
// the live ticks since its latest respawn are really stepped, whatever the distance.
// The result is, bit for bit, what as many UpdateParticle steps give.
#pragma once

#include <cstddef>
#include <cstdint>

#include "programs/EmitterPath.h"
#include "programs/KernelIsa.h"
#include "programs/ProgramData.h"

namespace lumivo {

// A byte range holding whole records (the form device views take); no alignment needed.
struct RecordBytes {
    uint8_t* Data = nullptr;
    size_t Count = 0; // records
};

// An emitter path over a run of steps: the path, and the tick the input holds (step j
// of the run produces tick InputTick + j).
struct AdvancePath {
    PathView Path;
    uint64_t InputTick = 0;
};

// Advances records [first, end) by `ticks` update steps with the given gravity step:
// current receives the state after `ticks` steps, previous the state after ticks - 1.
// The input is read from `input`, which may be the very range of current or previous
// (each record is read before it is written). Records past input.Count read as zeros;
// records past an output's Count are not written there. With ticks 0 nothing changes.
// The lanes run in the given instruction set (the process's choice unless a test asks
// for another); an unsupported one falls back to the portable lanes. With a path, every
// release and respawn is moved as UpdateParticleOnPath moves it at its tick.
void AdvanceRecords(RecordBytes input, RecordBytes current, RecordBytes previous, size_t first, size_t end,
                    uint64_t ticks, float gravityStep, programs::KernelIsa isa = programs::ActiveIsa(),
                    const AdvancePath* path = nullptr);

// The same over whole arrays of count records; previous may be null.
void AdvanceParticles(const ParticleRecord* in, ParticleRecord* current, ParticleRecord* previous, size_t count,
                      uint64_t ticks, float gravityStep, programs::KernelIsa isa = programs::ActiveIsa(),
                      const AdvancePath* path = nullptr);

} // namespace lumivo
