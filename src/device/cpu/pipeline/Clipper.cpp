// Sutherland-Hodgman clipping of one triangle against the clip planes in a fixed
// order, with a running bound on the rounding error of every new vertex.
#include "device/cpu/pipeline/Clipper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivo::device::cpu {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Planes in the order they are applied: depth first, so that with depth clipping on
// the w plane rarely has anything left to cut.
double Distance(const ClipVertex& v, uint32_t plane, const ClipSettings& s) {
    const double x = v.Position[0], y = v.Position[1], z = v.Position[2], w = v.Position[3];
    switch (plane) {
    case 0:
        return z;
    case 1:
        return w - z;
    case 2:
        return w - s.MinW;
    case 3:
        return s.GuardBandX * w - x;
    case 4:
        return s.GuardBandX * w + x;
    case 5:
        return s.GuardBandY * w - y;
    default:
        return s.GuardBandY * w + y;
    }
}

// Bound on the error of Distance: each coordinate's error through the plane's
// coefficient, plus rounding of the terms.
double DistanceError(const ClipVertex& v, uint32_t plane, const ClipSettings& s) {
    const double* p = v.Position;
    const double* e = v.Error;
    switch (plane) {
    case 0:
        return e[2];
    case 1:
        return e[3] + e[2] + 2.0 * kEpsilon * (std::fabs(p[3]) + std::fabs(p[2]));
    case 2:
        return e[3] + 2.0 * kEpsilon * (std::fabs(p[3]) + s.MinW);
    case 3:
    case 4:
        return s.GuardBandX * e[3] + e[0] + 2.0 * kEpsilon * (s.GuardBandX * std::fabs(p[3]) + std::fabs(p[0]));
    default:
        return s.GuardBandY * e[3] + e[1] + 2.0 * kEpsilon * (s.GuardBandY * std::fabs(p[3]) + std::fabs(p[1]));
    }
}

bool PlaneActive(uint32_t plane, const ClipSettings& s) { return s.DepthClip || plane > 1; }

// The point where the edge from inside vertex `in` (distance dIn >= 0) to outside
// vertex `out` (dOut < 0) meets the plane, with the error bound of each coordinate:
// the ends' errors, the error of t times the coordinate's change along the edge,
// and the rounding of the blend.
void Intersect(const ClipVertex& in, double dIn, const ClipVertex& out, double dOut, uint32_t plane,
               uint32_t attributeCount, const ClipSettings& s, ClipVertex* result) {
    const double denominator = dIn - dOut;
    const double t = dIn / denominator;
    const double tError =
        2.0 * (DistanceError(in, plane, s) + DistanceError(out, plane, s)) / denominator + 2.0 * kEpsilon;
    for (int i = 0; i < 4; ++i) {
        const double a = in.Position[i], b = out.Position[i];
        result->Position[i] = a + t * (b - a);
        result->Error[i] = std::max(in.Error[i], out.Error[i]) + std::fabs(b - a) * tError +
                           4.0 * kEpsilon * std::max(std::fabs(a), std::fabs(b));
    }
    for (uint32_t i = 0; i < attributeCount; ++i)
        result->Attributes[i] = in.Attributes[i] + t * (out.Attributes[i] - in.Attributes[i]);
}

// Whether the vertex's screen position is known to a fraction of a pixel.
bool Precise(const ClipVertex& v, const ClipSettings& s) {
    const double w = v.Position[3];
    const double allowed = s.MaxErrorPerW * w;
    for (int i = 0; i < 2; ++i)
        if (!(v.Error[i] + std::fabs(v.Position[i] / w) * v.Error[3] <= allowed)) return false;
    return true;
}

} // namespace

uint32_t ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, uint32_t attributeCount,
                      const ClipSettings& settings, ClipVertex* out) {
    const ClipVertex* tri[3] = {&a, &b, &c};
    for (const ClipVertex* v : tri)
        for (double p : v->Position)
            if (!std::isfinite(p)) return 0;

    // Which planes each vertex is outside of.
    uint32_t outside[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        for (uint32_t p = 0; p < kClipPlanes; ++p)
            if (PlaneActive(p, settings) && Distance(*tri[k], p, settings) < 0.0) outside[k] |= 1u << p;
    if (outside[0] & outside[1] & outside[2]) return 0;

    for (int k = 0; k < 3; ++k)
        out[k] = *tri[k];
    if ((outside[0] | outside[1] | outside[2]) == 0) return 3;

    ClipVertex buffer[kMaxClipVertices];
    ClipVertex* src = out;
    ClipVertex* dst = buffer;
    uint32_t count = 3;
    const uint32_t planes = outside[0] | outside[1] | outside[2];
    for (uint32_t p = 0; p < kClipPlanes && count > 0; ++p) {
        if (!(planes & (1u << p))) continue;
        uint32_t n = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const ClipVertex& cur = src[i];
            const ClipVertex& next = src[(i + 1) % count];
            const double dCur = Distance(cur, p, settings);
            const double dNext = Distance(next, p, settings);
            const bool curIn = dCur >= 0.0;
            const bool nextIn = dNext >= 0.0;
            // A convex polygon gains at most one vertex per plane; rounding on a nearly
            // degenerate one could do otherwise, and such a sliver covers nothing.
            if (n + uint32_t(curIn) + uint32_t(curIn != nextIn) > kMaxClipVertices) return 0;
            if (curIn) dst[n++] = cur;
            if (curIn && !nextIn) Intersect(cur, dCur, next, dNext, p, attributeCount, settings, &dst[n++]);
            if (!curIn && nextIn) Intersect(next, dNext, cur, dCur, p, attributeCount, settings, &dst[n++]);
        }
        count = n;
        std::swap(src, dst);
    }
    if (count < 3) return 0;
    // A vertex double precision could not place to a fraction of a pixel (the ends
    // of its edges were astronomically far outside) culls the primitive.
    for (uint32_t i = 0; i < count; ++i)
        if (!Precise(src[i], settings)) return 0;
    if (src != out)
        for (uint32_t i = 0; i < count; ++i)
            out[i] = src[i];
    return count;
}

} // namespace lumivo::device::cpu
