// Program-visible data layouts: the particle record and the three constant-buffer
// layouts. Shared by the CPU programs and by anything that fills their buffers, so
// the bytes the engine writes are exactly the bytes the programs read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumivo {

struct Float4 {
    float x, y, z, w;
};
static_assert(sizeof(Float4) == 16);

// One particle, 144 bytes. Life values are milliseconds.
struct ParticleRecord {
    Float4 pos;           // position; w integrates velo.w
    Float4 velo;          // velocity per 100 ticks
    Float4 life;          // x remaining life, y respawn countdown, z life at respawn, w delay at respawn
    Float4 Initialpos;    // position given at respawn
    Float4 Initialvelo;   // velocity given at respawn
    Float4 Initiallife;   // copy of life at generation, never read
    Float4 ImageIndex;    // x: image number 0, 1 or 2
    Float4 particleSize;  // x current, y size at respawn, z size mode (0 constant, 1 grow, 2 shrink)
    Float4 particleAlpha; // x: alpha of the particle
};
static_assert(sizeof(ParticleRecord) == 144);
static_assert(offsetof(ParticleRecord, pos) == 0);
static_assert(offsetof(ParticleRecord, velo) == 16);
static_assert(offsetof(ParticleRecord, life) == 32);
static_assert(offsetof(ParticleRecord, Initialpos) == 48);
static_assert(offsetof(ParticleRecord, Initialvelo) == 64);
static_assert(offsetof(ParticleRecord, Initiallife) == 80);
static_assert(offsetof(ParticleRecord, ImageIndex) == 96);
static_assert(offsetof(ParticleRecord, particleSize) == 112);
static_assert(offsetof(ParticleRecord, particleAlpha) == 128);

// Constants of the update program (48 bytes). Only g_paramf.z, the gravity step, is read.
struct ComputeConstants {
    uint32_t g_param[4]; // x particle count, y group count
    Float4 g_paramf;     // z gravity step
    Float4 g_Color;
};
static_assert(sizeof(ComputeConstants) == 48);

// Constants of the geometry program (160 bytes). Matrices row by row, row-vector convention.
struct GeometryConstants {
    float g_mWorldViewProj[16];
    float g_mInvView[16];
    Float4 m_Size;
    Float4 m_ExternalAlpha; // x: global fade
};
static_assert(sizeof(GeometryConstants) == 160);
static_assert(offsetof(GeometryConstants, m_ExternalAlpha) == 144);

// Constants of the pixel program (16 bytes). m_Extend.x non-zero switches texturing on.
struct PixelConstants {
    Float4 m_Extend;
};
static_assert(sizeof(PixelConstants) == 16);

// Our extension of both update programs: an emitter path. Its keys, in scene units,
// are a structured buffer at t1 and its constants are at b1; without b1, or with no
// keys, the programs are exactly the update rule. The single-step program's tick is the
// one it produces, the advance program's the one its input holds.
struct PathKey {
    double Time; // seconds of the effect's own time, strictly increasing
    float X, Y;  // scene units
};
static_assert(sizeof(PathKey) == 16);

struct PathConstants {
    uint32_t KeyCount;      // 0: no path
    uint32_t Interpolation; // 0 linear, 1 smooth
    uint32_t TickLow, TickHigh;
    Float4 Emitter; // x, y: the emitter position that spawn offsets are measured from
};
static_assert(sizeof(PathConstants) == 32);

// One particle of a described effect as its draw programs read it (80 bytes): a square
// of any orientation and stretch, in the simulation's space (canvas heights, y up),
// already shaded by its over-life curves. Written by the described-effect model.
struct DescribedSprite {
    Float4 Center;    // x, y
    Float4 Axes;      // x, y: half the width along the sprite's own right; z, w: half its height, up
    Float4 Color;     // linear-light colour and opacity
    Float4 Texcoords; // u0, v0 (top left), u1, v1 (bottom right) of its image
    Float4 Image;     // x: image slot
};
static_assert(sizeof(DescribedSprite) == 80);

// Constants of the described geometry program (16 bytes): simulation space to clip space,
// clip = position * Scale + Offset.
struct DescribedConstants {
    Float4 Transform; // x, y: scale; z, w: offset
};
static_assert(sizeof(DescribedConstants) == 16);

// Threads per group of the update program.
inline constexpr uint32_t kUpdateGroupSize = 128;

} // namespace lumivo
