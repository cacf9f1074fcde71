// The emitter path's arithmetic, fixed once: every form of the update rule calls these.
// The build keeps multiply and add apart (-ffp-contract=off), so each operation below is
// one IEEE single-precision rounding, in the order written.
#include "programs/EmitterPath.h"

#include <cmath>

#include "programs/UpdateRuleConstants.h"

namespace lumivo {
namespace {

struct Point {
    float X, Y;
};

Point At(const PathKey& k) { return {k.X, k.Y}; }

// a + (a - b): b mirrored through a, where a segment of the curve lacks a neighbour.
Point Mirrored(Point a, Point b) { return {a.X + (a.X - b.X), a.Y + (a.Y - b.Y)}; }

// |a - b| ^ 0.5, the centripetal knot spacing (two correctly rounded square roots).
float Spacing(Point a, Point b) {
    const float dx = b.X - a.X, dy = b.Y - a.Y;
    return std::sqrt(std::sqrt(dx * dx + dy * dy));
}

bool WithinScene(Point p) { return std::fabs(p.X) <= kPathSceneLimit && std::fabs(p.Y) <= kPathSceneLimit; }

// (p (tb - s) + q (s - ta)) / (tb - ta), per component; tb > ta.
Point Blend(Point p, Point q, float ta, float tb, float s) {
    const float wp = tb - s, wq = s - ta, span = tb - ta;
    return {(p.X * wp + q.X * wq) / span, (p.Y * wp + q.Y * wq) / span};
}

// The segment from keys i to i + 1 at fraction u, as a centripetal Catmull-Rom curve
// (the Barry-Goldman pyramid). A missing neighbour (first or last segment) and one that
// coincides with its key are replaced by the mirror of the segment's other end, with
// the segment's own spacing; a segment whose ends coincide stays at its first key.
// The result is always finite and within the scene limit of the keys.
Point PathPositionSmooth(const PathView& path, uint32_t i, float u) {
    const Point p1 = At(path.Keys[i]), p2 = At(path.Keys[i + 1]);
    const float d12 = Spacing(p1, p2);
    if (!(d12 > 0.0f)) return p1;
    Point p0 = Mirrored(p1, p2), p3 = Mirrored(p2, p1);
    float d01 = d12, d23 = d12;
    if (i > 0) {
        const Point before = At(path.Keys[i - 1]);
        const float d = Spacing(before, p1);
        if (d > 0.0f) p0 = before, d01 = d;
    }
    if (i + 2 < path.Count) {
        const Point after = At(path.Keys[i + 2]);
        const float d = Spacing(p2, after);
        if (d > 0.0f) p3 = after, d23 = d;
    }
    const float t0 = 0.0f, t1 = d01, t2 = t1 + d12, t3 = t2 + d23;
    const float s = t1 + d12 * u;
    const Point a1 = Blend(p0, p1, t0, t1, s), a2 = Blend(p1, p2, t1, t2, s), a3 = Blend(p2, p3, t2, t3, s);
    const Point b1 = Blend(a1, a2, t0, t2, s), b2 = Blend(a2, a3, t1, t3, s);
    const Point curve = Blend(b1, b2, t1, t2, s);
    // Knot spacings far apart in size can make two knots one float (a zero span) or send
    // the pyramid's extrapolation past float's range: there the segment is a straight
    // line, which stays within its keys.
    if (WithinScene(curve)) return curve;
    return {p1.X + (p2.X - p1.X) * u, p1.Y + (p2.Y - p1.Y) * u};
}

} // namespace

void PathPositionAt(const PathView& path, double seconds, float* x, float* y) {
    const PathKey* k = path.Keys;
    const uint32_t last = path.Count - 1;
    if (last == 0 || !(seconds > k[0].Time)) {
        *x = k[0].X, *y = k[0].Y;
        return;
    }
    if (seconds >= k[last].Time) {
        *x = k[last].X, *y = k[last].Y;
        return;
    }
    // k[lo].Time <= seconds < k[hi].Time
    uint32_t lo = 0, hi = last;
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (k[mid].Time <= seconds)
            lo = mid;
        else
            hi = mid;
    }
    const float u = static_cast<float>((seconds - k[lo].Time) / (k[hi].Time - k[lo].Time));
    if (path.Interpolation == kPathSmooth) {
        const Point p = PathPositionSmooth(path, lo, u);
        *x = p.X, *y = p.Y;
        return;
    }
    *x = k[lo].X + (k[hi].X - k[lo].X) * u;
    *y = k[lo].Y + (k[hi].Y - k[lo].Y) * u;
}

SpawnOffset SpawnOffsetAt(const PathView& path, uint64_t tick) {
    float x = 0.0f, y = 0.0f;
    PathPositionAt(path, static_cast<double>(tick) * kTickSeconds, &x, &y);
    return {x - path.EmitterX, y - path.EmitterY};
}

} // namespace lumivo
