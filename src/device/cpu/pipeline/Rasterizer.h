// Triangle rasterisation: projection to snapped fixed-point screen positions (1/256
// pixel), facing and culling, the top-left fill rule with pixel centres at
// (x + 0.5, y + 0.5), and perspective-correct interpolation. Coverage is decided on
// exact integers, so the per-pixel test and the row walker agree pixel for pixel;
// interpolation evaluates per-triangle planes at the pixel itself, so a pixel's
// values do not depend on how the screen is walked.
#pragma once

#include <cstdint>

#include "device/DeviceTypes.h"
#include "device/cpu/pipeline/Clipper.h"

namespace lumivo::device::cpu {

inline constexpr int32_t kSubPixelBits = 8;
inline constexpr int32_t kSubPixels = 1 << kSubPixelBits;

// Half-open rectangle of pixels.
struct PixelRect {
    int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
};

PixelRect Intersect(const PixelRect& a, const PixelRect& b);

// Viewport transform and the limits it implies.
struct ScreenMapping {
    double X = 0, Y = 0, HalfWidth = 0, HalfHeight = 0, MinDepth = 0, MaxDepth = 1;
    PixelRect Pixels;                      // pixels whose centres lie in the viewport, within the target
    double GuardBandX = 1, GuardBandY = 1; // clip-space guard band keeping positions below 2^20 pixels
    double MaxClipErrorPerW = 1;           // 1/64 pixel in clip units per unit of w
};

// False (nothing may be drawn) for a viewport that is empty, not finite or outside
// the range a device accepts.
bool MakeScreenMapping(const Viewport& viewport, uint32_t targetWidth, uint32_t targetHeight, ScreenMapping* out);

struct ScreenVertex {
    int32_t X, Y; // snapped, in 1/256 pixel
    double Depth; // viewport depth
};

// Perspective divide, viewport transform and snap (round half to even) of a clipped
// vertex (w > 0, inside the guard band).
ScreenVertex Project(const ClipVertex& v, const ScreenMapping& mapping);

struct RasterSettings {
    CullMode Cull = CullMode::Back;
    bool FrontCounterClockwise = false;
    PixelRect Scissor;
    uint32_t AttributeCount = 0;
};

// Plane of one quantity over the screen, relative to the triangle's origin, in
// 1/256-pixel units: value = (At + Dx * dx) + Dy * dy.
struct Plane {
    float At, Dx, Dy;
    float Eval(float dx, float dy) const { return (At + Dx * dx) + Dy * dy; }
};

// Values of an attribute: at vertex 0, and the differences to vertices 1 and 2.
struct AttributeSetup {
    float A0, D1, D2;
};

struct TriangleSetup {
    int32_t X[3], Y[3];        // in the order that makes the signed area positive
    int32_t Bias[3];           // per edge (vertex k to k + 1): 0 when the fill rule owns its pixels, 1 otherwise
    PixelRect Box;             // covered candidates, within the scissor
    int32_t OriginX, OriginY;  // centre of the box's first pixel, 1/256 pixel
    Plane Lambda1, Lambda2, Q; // perspective weights of vertices 1 and 2, and their sum with vertex 0's
    Plane Depth;
};

// Sets up a triangle of clipped vertices; false when it is culled, degenerate or
// covers no pixel of the scissor. attributes receives AttributeCount entries.
bool SetupTriangle(const ClipVertex* const vertices[3], const ScreenVertex screen[3], const RasterSettings& settings,
                   TriangleSetup* out, AttributeSetup* attributes);

// Fixed-point position of a pixel's centre.
inline int64_t PixelCentre(int32_t p) { return int64_t(p) * kSubPixels + kSubPixels / 2; }

// Whether the triangle covers the pixel's centre under the fill rule.
bool Covers(const TriangleSetup& t, int32_t x, int32_t y);

// The covered spans of consecutive rows of a triangle, from row y downwards, within
// [x0, x1): each row's span holds exactly the pixels Covers accepts, found by stepping
// every edge's bound exactly in integers (quotient and remainder) instead of dividing
// per row.
class RowWalker {
  public:
    RowWalker(const TriangleSetup& t, int32_t y, int32_t x0, int32_t x1);
    // The current row's span; false when it is empty.
    bool Span(int32_t* begin, int32_t* end) const;
    // Moves to the next row down.
    void Next();

  private:
    enum class Bound : uint8_t { Lower, Upper, Constant };
    struct Edge {
        Bound Kind;
        // Lower and Upper: floor(c / A) and c mod A of the edge value c at x = 0, with
        // A the edge's change per pixel; Constant: c itself (A is zero).
        int64_t Quotient, Remainder, Divisor;
        int64_t StepQuotient, StepRemainder; // the per-row change of c, divided by A
        int64_t Step;                        // Constant: the per-row change of c
    };
    Edge m_Edges[3];
    int32_t m_X0, m_X1;
};

// Interpolated depth and attributes at a pixel centre.
struct PixelValues {
    float Depth;
    float Attributes[kMaxAttributes];
};
void Interpolate(const TriangleSetup& t, const AttributeSetup* attributes, uint32_t attributeCount, int32_t x,
                 int32_t y, PixelValues* out);

} // namespace lumivo::device::cpu
