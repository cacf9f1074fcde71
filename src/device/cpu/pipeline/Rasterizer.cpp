// Projection, triangle setup, exact coverage and plane interpolation.
#include "device/cpu/pipeline/Rasterizer.h"

#include <algorithm>
#include <cmath>

namespace lumivo::device::cpu {

namespace {

// Screen positions stay below 2^20 pixels (guard band), so fixed-point coordinates
// fit in 29 bits and every edge product in 64-bit integers.
constexpr double kGuardPixels = 1048576.0;  // 2^20
constexpr double kFixedLimit = 536870912.0; // 2^29
constexpr double kViewportLimit = 32768.0;

// Integer division truncates towards zero, which is wrong for negative coordinates: -7 / 4 is -1,
// while the floor is -2.
int64_t FloorDiv(int64_t a, int64_t b) { // b > 0
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); } // b > 0

// Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
double RoundHalfEven(double v) {
    double r = std::floor(v);
    const double frac = v - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;
}

// Clamps in 64 bits before narrowing, so the cast cannot lose bits.
int32_t ClampToInt(int64_t v, int32_t lo, int32_t hi) { return int32_t(std::clamp<int64_t>(v, lo, hi)); }

bool Finite(float v) { return std::isfinite(v); }

} // namespace

// Rectangles that do not overlap give a start beyond the end, so callers have to check for an
// empty result.
PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.X0, b.X0), std::max(a.Y0, b.Y0), std::min(a.X1, b.X1), std::min(a.Y1, b.Y1)};
}

// Returns false for a viewport it cannot map and leaves *out untouched.
bool MakeScreenMapping(const Viewport& vp, uint32_t targetWidth, uint32_t targetHeight, ScreenMapping* out) {
    const float fields[] = {vp.TopLeftX, vp.TopLeftY, vp.Width, vp.Height, vp.MinDepth, vp.MaxDepth};
    for (float f : fields)
        if (!Finite(f)) return false;
    // Sizes must be above zero because the guard band below divides by the half sizes.
    if (!(vp.Width > 0.0f && vp.Height > 0.0f && vp.Width <= kViewportLimit && vp.Height <= kViewportLimit))
        return false;
    if (std::fabs(vp.TopLeftX) > kViewportLimit || std::fabs(vp.TopLeftY) > kViewportLimit) return false;
    if (vp.MinDepth < 0.0f || vp.MinDepth > 1.0f || vp.MaxDepth < 0.0f || vp.MaxDepth > 1.0f) return false;

    ScreenMapping m;
    m.X = vp.TopLeftX;
    m.Y = vp.TopLeftY;
    m.HalfWidth = double(vp.Width) * 0.5;
    m.HalfHeight = double(vp.Height) * 0.5;
    m.MinDepth = vp.MinDepth;
    m.MaxDepth = vp.MaxDepth;
    // Pixels whose centres x + 0.5 lie in [left, left + width).
    const auto first = [](double edge) { return int64_t(std::ceil(edge - 0.5)); };
    // A left edge of 0.5 and a width of 10 give pixels 0 to 9: centre 0.5 is on the edge and
    // counts, centre 10.5 does not. Viewports that share an edge thus never share a pixel. The
    // clamp keeps the range inside the target.
    m.Pixels.X0 = ClampToInt(first(m.X), 0, int32_t(targetWidth));
    m.Pixels.X1 = ClampToInt(first(m.X + double(vp.Width)), 0, int32_t(targetWidth));
    m.Pixels.Y0 = ClampToInt(first(m.Y), 0, int32_t(targetHeight));
    m.Pixels.Y1 = ClampToInt(first(m.Y + double(vp.Height)), 0, int32_t(targetHeight));
    // Clip x at GuardBandX times w lies 2^19 pixels from the viewport's centre. For a width of
    // 1024 that is 524288 / 512 = 1024.
    m.GuardBandX = (kGuardPixels * 0.5) / m.HalfWidth;
    m.GuardBandY = (kGuardPixels * 0.5) / m.HalfHeight;
    // An error of this size in x / w or y / w moves the screen position by at most 1/64 pixel.
    m.MaxClipErrorPerW = 1.0 / (64.0 * std::max(m.HalfWidth, m.HalfHeight));
    *out = m;
    return true;
}

// Divides by w, so w must not be zero; clipping has to come first. Clip y points up and screen y
// down, hence 1 - y / w. Depth is not clamped here.
ScreenVertex Project(const ClipVertex& v, const ScreenMapping& m) {
    const double w = v.Position[3];
    const double sx = m.X + (v.Position[0] / w + 1.0) * m.HalfWidth;
    const double sy = m.Y + (1.0 - v.Position[1] / w) * m.HalfHeight;
    // The clamp comes before the cast, because converting a double outside the integer's range is
    // undefined.
    const auto snap = [](double s) {
        return int32_t(std::clamp(RoundHalfEven(s * kSubPixels), -kFixedLimit, kFixedLimit));
    };
    return {snap(sx), snap(sy), m.MinDepth + (v.Position[2] / w) * (m.MaxDepth - m.MinDepth)};
}

namespace {

// Solves for the plane through three vertex values by Cramer's rule. For corners (0,0), (4,0),
// (0,4) with Area 16 and values 0, 1, 0, gx is 1 * 4 / 16 = 0.25 and gy is 0.
struct PlaneBuilder {
    double X0, Y0, DX1, DY1, DX2, DY2, Area, OX, OY;

    Plane Make(double v0, double v1, double v2) const {
        const double d1 = v1 - v0, d2 = v2 - v0;
        const double gx = (d1 * DY2 - d2 * DY1) / Area;
        const double gy = (d2 * DX1 - d1 * DX2) / Area;
        // Moves the base value from vertex 0 to the origin in double precision, before the result
        // is rounded to float.
        const double at = v0 + gx * (OX - X0) + gy * (OY - Y0);
        return {float(at), float(gx), float(gy)};
    }
};

} // namespace

// Returns false for triangles without area, culled ones and those whose box holds no pixel centre.
// *out may be partly written by then, but attributes are filled only on success.
bool SetupTriangle(const ClipVertex* const vertices[3], const ScreenVertex screen[3], const RasterSettings& s,
                   TriangleSetup* out, AttributeSetup* attributes) {
    // Snapped coordinates are at most 2^29 in size, so a difference fits in 32 bits; the products
    // need 64.
    const int64_t area = int64_t(screen[1].X - screen[0].X) * (screen[2].Y - screen[0].Y) -
                         int64_t(screen[2].X - screen[0].X) * (screen[1].Y - screen[0].Y);
    if (area == 0) return false;
    // Positive area is clockwise on screen (y grows downwards).
    const bool front = (area > 0) != s.FrontCounterClockwise;
    if ((s.Cull == CullMode::Back && !front) || (s.Cull == CullMode::Front && front)) return false;

    // Exchanging vertices 1 and 2 when the area is negative makes it positive, so one inside test
    // serves both windings. Positions, depths, w and attributes must all be read through this
    // order.
    const int order[3] = {0, area > 0 ? 1 : 2, area > 0 ? 2 : 1};
    TriangleSetup& t = *out;
    for (int k = 0; k < 3; ++k) {
        t.X[k] = screen[order[k]].X;
        t.Y[k] = screen[order[k]].Y;
    }
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const int64_t dx = int64_t(t.X[n]) - t.X[k];
        const int64_t dy = int64_t(t.Y[n]) - t.Y[k];
        // With positive area the inside lies to the right of each edge: a left edge
        // runs upwards, a top edge runs rightwards.
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        // Edge values are integers, so subtracting 1 turns >= 0 into > 0. A pixel centre exactly
        // on an edge shared by two triangles is then drawn by one of them, not by both or neither.
        t.Bias[k] = topLeft ? 0 : 1;
    }

    const int64_t minX = std::min({t.X[0], t.X[1], t.X[2]}), maxX = std::max({t.X[0], t.X[1], t.X[2]});
    const int64_t minY = std::min({t.Y[0], t.Y[1], t.Y[2]}), maxY = std::max({t.Y[0], t.Y[1], t.Y[2]});
    const int64_t half = kSubPixels / 2;
    PixelRect box;
    // Finds the pixels whose centres lie between the extremes. A triangle from 1 to 3 pixels
    // across gives ceil(0.5) = 1 and floor(2.5) + 1 = 3, so pixels 1 and 2.
    box.X0 = int32_t(CeilDiv(minX - half, kSubPixels));
    box.X1 = int32_t(FloorDiv(maxX - half, kSubPixels) + 1);
    box.Y0 = int32_t(CeilDiv(minY - half, kSubPixels));
    box.Y1 = int32_t(FloorDiv(maxY - half, kSubPixels) + 1);
    t.Box = Intersect(box, s.Scissor);
    if (t.Box.Empty()) return false;
    // Planes are based at the box's first pixel centre, which keeps the offsets in Interpolate
    // small.
    t.OriginX = int32_t(PixelCentre(t.Box.X0));
    t.OriginY = int32_t(PixelCentre(t.Box.Y0));

    const PlaneBuilder pb{double(t.X[0]),
                          double(t.Y[0]),
                          double(int64_t(t.X[1]) - t.X[0]),
                          double(int64_t(t.Y[1]) - t.Y[0]),
                          double(int64_t(t.X[2]) - t.X[0]),
                          double(int64_t(t.Y[2]) - t.Y[0]),
                          double(area > 0 ? area : -area),
                          double(t.OriginX),
                          double(t.OriginY)};

    const ClipVertex* v[3] = {vertices[order[0]], vertices[order[1]], vertices[order[2]]};
    // Perspective weights 1/w, scaled so that the largest is 1: the interpolation is
    // unchanged and tiny w ranges stay far from underflow.
    const double wMin = std::min({v[0]->Position[3], v[1]->Position[3], v[2]->Position[3]});
    // For w of 2, 4 and 8 the weights are 1, 0.5 and 0.25. This relies on w being positive at all
    // three vertices.
    const double q0 = wMin / v[0]->Position[3], q1 = wMin / v[1]->Position[3], q2 = wMin / v[2]->Position[3];
    // Lambda1, Lambda2 and Q are linear on screen, while the true weights are not; Interpolate
    // recovers those by dividing by Q.
    t.Lambda1 = pb.Make(0.0, q1, 0.0);
    t.Lambda2 = pb.Make(0.0, 0.0, q2);
    t.Q = pb.Make(q0, q1, q2);
    // Depth is already divided by w and so linear on screen, and needs no perspective correction.
    t.Depth = pb.Make(screen[order[0]].Depth, screen[order[1]].Depth, screen[order[2]].Depth);

    // Stored as a base and two differences, so that only the weights of vertices 1 and 2 are
    // needed per pixel.
    for (uint32_t i = 0; i < s.AttributeCount; ++i) {
        const double a0 = v[0]->Attributes[i];
        attributes[i] = {float(a0), float(v[1]->Attributes[i] - a0), float(v[2]->Attributes[i] - a0)};
    }
    return true;
}

// Exact integer test: the three edge values, less their bias, must not be negative. RowWalker
// solves the same inequality for whole rows, so a change to one must be made in the other.
bool Covers(const TriangleSetup& t, int32_t x, int32_t y) {
    const int64_t px = PixelCentre(x), py = PixelCentre(y);
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const int64_t e = (int64_t(t.X[n]) - t.X[k]) * (py - t.Y[k]) - (int64_t(t.Y[n]) - t.Y[k]) * (px - t.X[k]);
        if (e - t.Bias[k] < 0) return false;
    }
    return true;
}

// Prepares the edges for row y, limited to [x0, x1). Divisions happen only here; Next moves down a
// row with additions.
RowWalker::RowWalker(const TriangleSetup& t, int32_t y, int32_t x0, int32_t x1) : m_X0(x0), m_X1(x1) {
    const int64_t py = PixelCentre(y);
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const int64_t dx = int64_t(t.X[n]) - t.X[k];
        const int64_t dy = int64_t(t.Y[n]) - t.Y[k];
        // The edge value of Covers at pixel x of this row is a * x + c, covered where it
        // is >= 0 (the fill rule's bias folded into c); one row down adds dx pixels'
        // worth to c.
        const int64_t a = -dy * kSubPixels;
        const int64_t c = dx * (py - t.Y[k]) - dy * (kSubPixels / 2 - int64_t(t.X[k])) - t.Bias[k];
        const int64_t step = dx * kSubPixels;
        Edge& e = m_Edges[k];
        e = {};
        // A horizontal edge has the same value along the whole row, so it accepts or rejects the
        // row as a whole.
        if (a == 0) {
            e.Kind = Bound::Constant;
            e.Quotient = c;
            e.Step = step;
            continue;
        }
        // a > 0: x >= ceil(-c / a) = -floor(c / a); a < 0: x <= floor(c / -a).
        e.Kind = a > 0 ? Bound::Lower : Bound::Upper;
        e.Divisor = a > 0 ? a : -a;
        // Floor division keeps the remainder in [0, Divisor) even when c is negative, which the
        // carry in Next depends on. With a = -4 and c = 10 the quotient is 2 and the remainder 2,
        // so x = 2 is the last covered pixel.
        e.Quotient = FloorDiv(c, e.Divisor);
        e.Remainder = c - e.Quotient * e.Divisor;
        e.StepQuotient = FloorDiv(step, e.Divisor);
        e.StepRemainder = step - e.StepQuotient * e.Divisor;
    }
}

// Intersects the three bounds into [*begin, *end). When the row is empty it returns false and
// leaves both outputs alone, and the walker can still go on to the next row.
bool RowWalker::Span(int32_t* begin, int32_t* end) const {
    int64_t lo = m_X0, hi = m_X1;
    for (const Edge& e : m_Edges) {
        switch (e.Kind) {
        case Bound::Lower:
            lo = std::max(lo, -e.Quotient);
            break;
        case Bound::Upper:
            // The quotient is the last covered pixel, so the exclusive end is one more.
            hi = std::min(hi, e.Quotient + 1);
            break;
        case Bound::Constant:
            if (e.Quotient < 0) return false;
            break;
        }
    }
    if (lo >= hi) return false;
    *begin = int32_t(lo);
    *end = int32_t(hi);
    return true;
}

void RowWalker::Next() {
    for (Edge& e : m_Edges) {
        if (e.Kind == Bound::Constant) {
            e.Quotient += e.Step;
            continue;
        }
        e.Quotient += e.StepQuotient;
        e.Remainder += e.StepRemainder;
        // Both remainders are below Divisor, so one carry is enough. With divisor 4, quotient 2
        // and remainder 2, a step of 3 gives remainder 5, which becomes quotient 3 and remainder
        // 1, just as 13 / 4 would.
        if (e.Remainder >= e.Divisor) {
            e.Remainder -= e.Divisor;
            ++e.Quotient;
        }
    }
}

void Interpolate(const TriangleSetup& t, const AttributeSetup* attributes, uint32_t attributeCount, int32_t x,
                 int32_t y, PixelValues* out) {
    // Offsets below 2^23 are exact in single precision.
    const float dx = float(int32_t(PixelCentre(x) - t.OriginX));
    const float dy = float(int32_t(PixelCentre(y) - t.OriginY));
    const float q = t.Q.Eval(dx, dy);
    float b1 = 0.0f, b2 = 0.0f;
    // Rounding may leave q at zero or below; the weights then stay 0 and the attributes take
    // vertex 0's values. At vertex 1, Lambda1 equals Q, so b1 is 1 and b2 is 0, giving A0 + D1.
    if (q > 0.0f) {
        const float r = 1.0f / q;
        b1 = t.Lambda1.Eval(dx, dy) * r;
        b2 = t.Lambda2.Eval(dx, dy) * r;
    }
    for (uint32_t i = 0; i < attributeCount; ++i) {
        const AttributeSetup& a = attributes[i];
        out->Attributes[i] = (a.A0 + b1 * a.D1) + b2 * a.D2;
    }
    out->Depth = t.Depth.Eval(dx, dy);
}

} // namespace lumivo::device::cpu
