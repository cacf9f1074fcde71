// Clipping of triangles in clip space: against the depth range 0 <= z <= w when
// depth clipping is on, w > 0, and a guard band in x and y far outside the viewport
// that keeps every screen position small enough for exact fixed-point rasterisation.
// Works in double precision; a primitive with a non-finite coordinate, or one too
// large for double precision to clip to a fraction of a pixel, is culled.
#pragma once

#include <cstdint>

namespace lumivo::device::cpu {

inline constexpr uint32_t kMaxAttributes = 16;
inline constexpr uint32_t kClipPlanes = 7;
inline constexpr uint32_t kMaxClipVertices = 3 + kClipPlanes;

struct ClipVertex {
    double Position[4]; // x, y, z, w
    double Attributes[kMaxAttributes];
    double Error[4] = {0, 0, 0, 0}; // bounds on the rounding errors of Position, from clipping
};

struct ClipSettings {
    bool DepthClip = true;
    double GuardBandX = 1.0; // |x / w| kept at or below this
    double GuardBandY = 1.0;
    double MinW = 1.0e-20;
    // Largest error a new vertex may carry, per unit of its w (a small fraction of a
    // pixel in clip units).
    double MaxErrorPerW = 1.0e-6;
};

// Clips the triangle (a, b, c) and writes the clipped polygon, in the same winding,
// to out. Returns its vertex count: 0 when nothing is left, otherwise 3 or more.
// A new vertex on an edge is computed from the edge's inside end, so an edge two
// triangles share is cut at the same point in both.
uint32_t ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, uint32_t attributeCount,
                      const ClipSettings& settings, ClipVertex* out);

} // namespace lumivo::device::cpu
