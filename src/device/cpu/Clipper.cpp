// Sutherland-Hodgman clipping of one triangle against the clip planes in a fixed order.
#include "device/cpu/Clipper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivo::device::cpu {

namespace {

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

bool PlaneActive(uint32_t plane, const ClipSettings& s) { return s.DepthClip || plane > 1; }

double MaxMagnitude(const ClipVertex& v) {
    double m = 0.0;
    for (double p : v.Position)
        m = std::max(m, std::fabs(p));
    return m;
}

// The point where the edge from inside vertex `in` (distance dIn >= 0) to outside
// vertex `out` (dOut < 0) meets the plane. False when the ends are so large against
// the result that double precision cannot place it to a fraction of a pixel (a
// square trillions of pixels wide): the primitive is then culled.
bool Intersect(const ClipVertex& in, double dIn, const ClipVertex& out, double dOut, uint32_t plane,
               uint32_t attributeCount, const ClipSettings& s, ClipVertex* result) {
    const double t = dIn / (dIn - dOut);
    for (int i = 0; i < 4; ++i)
        result->Position[i] = in.Position[i] + t * (out.Position[i] - in.Position[i]);
    for (uint32_t i = 0; i < attributeCount; ++i)
        result->Attributes[i] = in.Attributes[i] + t * (out.Attributes[i] - in.Attributes[i]);
    if (plane == 2) return true; // the w plane only keeps the divide away from zero
    const double error = 8.0 * std::numeric_limits<double>::epsilon() * std::max(MaxMagnitude(in), MaxMagnitude(out));
    return error <= s.MaxErrorPerW * result->Position[3];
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
            if (curIn != nextIn) {
                const bool ok = curIn ? Intersect(cur, dCur, next, dNext, p, attributeCount, settings, &dst[n])
                                      : Intersect(next, dNext, cur, dCur, p, attributeCount, settings, &dst[n]);
                if (!ok) return 0;
                ++n;
            }
        }
        count = n;
        ClipVertex* t = src;
        src = dst;
        dst = t;
    }
    if (count < 3) return 0;
    if (src != out)
        for (uint32_t i = 0; i < count; ++i)
            out[i] = src[i];
    return count;
}

} // namespace lumivo::device::cpu
