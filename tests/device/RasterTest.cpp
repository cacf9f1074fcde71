// The rasteriser's parts on their own: snapping, the row walker's spans against the
// per-pixel coverage test, shared edges, and interpolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "device/cpu/pipeline/Rasterizer.h"

namespace lumivo::device::cpu {
namespace {

ClipVertex Vertex(double w = 1.0) {
    ClipVertex v{};
    v.Position[3] = w;
    return v;
}

RasterSettings Settings(PixelRect scissor, CullMode cull = CullMode::None, uint32_t attributes = 0) {
    RasterSettings s;
    s.Cull = cull;
    s.Scissor = scissor;
    s.AttributeCount = attributes;
    return s;
}

bool Build(const ScreenVertex (&s)[3], const RasterSettings& settings, TriangleSetup* t, const ClipVertex* v0 = nullptr,
           AttributeSetup* attributes = nullptr) {
    static const ClipVertex unit = Vertex();
    const ClipVertex* v[3] = {v0 ? &v0[0] : &unit, v0 ? &v0[1] : &unit, v0 ? &v0[2] : &unit};
    AttributeSetup none[kMaxAttributes];
    return SetupTriangle(v, s, settings, t, attributes ? attributes : none);
}

TEST(Raster, SnapRoundsHalfStepsToEven) {
    ScreenMapping m;
    ASSERT_TRUE(MakeScreenMapping({0, 0, 256, 256, 0, 1}, 256, 256, &m));
    struct Case {
        double Screen; // pixels
        int32_t Fixed; // 1/256 pixels
    };
    const Case cases[] = {
        {3.0 / 512, 2}, {5.0 / 512, 2}, {7.0 / 512, 4}, {100.0 + 1.0 / 1024, 25600}, {100.0 + 3.0 / 1024, 25601}};
    for (const Case& c : cases) {
        ClipVertex v = Vertex();
        v.Position[0] = c.Screen / 128.0 - 1.0;
        v.Position[1] = 1.0 - c.Screen / 128.0;
        const ScreenVertex s = Project(v, m);
        EXPECT_EQ(s.X, c.Fixed) << c.Screen;
        EXPECT_EQ(s.Y, c.Fixed) << c.Screen;
    }
}

TEST(Raster, ViewportPixelsAndLimits) {
    ScreenMapping m;
    ASSERT_TRUE(MakeScreenMapping({0.5f, -3.0f, 10.0f, 100.0f, 0, 1}, 8, 50, &m));
    // Centres x + 0.5 in [0.5, 10.5): pixels 0..9, cut to the target's 8.
    EXPECT_EQ(m.Pixels.X0, 0);
    EXPECT_EQ(m.Pixels.X1, 8);
    EXPECT_EQ(m.Pixels.Y0, 0);
    EXPECT_EQ(m.Pixels.Y1, 50);
    ASSERT_TRUE(MakeScreenMapping({1.6f, 2.4f, 3.0f, 3.0f, 0, 1}, 8, 8, &m));
    EXPECT_EQ(m.Pixels.X0, 2); // centre 2.5 is the first at or after 1.6
    EXPECT_EQ(m.Pixels.X1, 5); // 4.5 < 4.6, 5.5 is not
    EXPECT_EQ(m.Pixels.Y0, 2);
    EXPECT_EQ(m.Pixels.Y1, 5);
    EXPECT_FALSE(MakeScreenMapping({0, 0, 65536.0f, 8, 0, 1}, 8, 8, &m));
    EXPECT_FALSE(MakeScreenMapping({0, 0, 8, 8, -0.5f, 1}, 8, 8, &m));
    EXPECT_FALSE(MakeScreenMapping({INFINITY, 0, 8, 8, 0, 1}, 8, 8, &m));
}

// Random triangles: small, on pixel centres (every edge through centres), and with
// vertices millions of pixels away.
std::vector<std::array<ScreenVertex, 3>> RandomTriangles(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::vector<std::array<ScreenVertex, 3>> out;
    for (int i = 0; i < count; ++i) {
        const int kind = i % 3;
        std::uniform_int_distribution<int32_t> small(-8 * kSubPixels, 72 * kSubPixels), centre(-4, 68),
            huge(-(1 << 28), 1 << 28);
        std::array<ScreenVertex, 3> t;
        for (ScreenVertex& v : t) {
            if (kind == 0)
                v = {small(rng), small(rng), 0.5};
            else if (kind == 1)
                v = {centre(rng) * kSubPixels + kSubPixels / 2, centre(rng) * kSubPixels + kSubPixels / 2, 0.5};
            else
                v = {huge(rng), huge(rng), 0.5};
        }
        out.push_back(t);
    }
    return out;
}

// Vertices at the guard band's edge (2^20 pixels out, the most a clipped vertex can
// lie from the viewport) with one near the screen, so that long edges cross it.
std::vector<std::array<ScreenVertex, 3>> GuardBandTriangles(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> near(-8 * kSubPixels, 72 * kSubPixels), sign(0, 1),
        wobble(-(1 << 16), 1 << 16);
    constexpr int32_t kEdge = 1 << 28;
    std::vector<std::array<ScreenVertex, 3>> out;
    for (int i = 0; i < count; ++i) {
        const auto far = [&] { return (sign(rng) ? kEdge : -kEdge) + (wobble(rng) > 0 ? -wobble(rng) : wobble(rng)); };
        std::array<ScreenVertex, 3> t;
        t[0] = {near(rng), near(rng), 0.5};
        t[1] = {far(), i % 2 ? near(rng) : far(), 0.5};
        t[2] = {i % 3 ? far() : near(rng), far(), 0.5};
        out.push_back(t);
    }
    return out;
}

// The walker every span kernel uses, started at any row of a triangle (a tile's top
// row cuts a triangle anywhere) and walked to the bottom of its box: each row's span
// must hold exactly the pixels the coverage rule covers, over whole box rows and over
// sub-ranges as tiles cut them.
TEST(Raster, RowWalkerFromAnyStartRowEqualsThePerPixelTest) {
    const PixelRect scissor{0, 0, 64, 64};
    std::mt19937 rng(23);
    std::vector<std::array<ScreenVertex, 3>> triangles = RandomTriangles(11, 3000);
    const auto guard = GuardBandTriangles(29, 1500);
    triangles.insert(triangles.end(), guard.begin(), guard.end());
    int rows = 0;
    for (const auto& tri : triangles) {
        const ScreenVertex s[3] = {tri[0], tri[1], tri[2]};
        TriangleSetup t;
        if (!Build(s, Settings(scissor), &t)) continue;
        std::uniform_int_distribution<int32_t> startRow(t.Box.Y0, t.Box.Y1 - 1);
        for (int32_t y0 : {t.Box.Y0, startRow(rng), startRow(rng)}) {
            for (int32_t x0 : {t.Box.X0, t.Box.X0 + 5, 32}) {
                const int32_t x1 = x0 == t.Box.X0 ? t.Box.X1 : std::min(t.Box.X1, x0 + 27);
                if (x0 >= x1) continue;
                RowWalker walker(t, y0, x0, x1);
                for (int32_t y = y0; y < t.Box.Y1; ++y, walker.Next()) {
                    int32_t begin = 0, end = 0;
                    const bool any = walker.Span(&begin, &end);
                    ASSERT_TRUE(!any || (begin < end && begin >= x0 && end <= x1));
                    for (int32_t x = x0; x < x1; ++x) {
                        const bool inSpan = any && x >= begin && x < end;
                        ASSERT_EQ(inSpan, Covers(t, x, y)) << x << "," << y << " from row " << y0;
                    }
                    ++rows;
                }
            }
        }
    }
    EXPECT_GT(rows, 50000);
}

TEST(Raster, FansOfConvexPolygonsCoverEachInsidePixelOnce) {
    // Regular polygons of random centre, radius and phase, split into fans; snapped
    // vertices may make one slightly non-convex, so only centres strictly inside
    // every outer edge are required, while no pixel may be covered twice.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> centre(8, 56), radius(2, 40), phase(0, 6.283);
    const PixelRect scissor{0, 0, 64, 64};
    for (int p = 0; p < 300; ++p) {
        const int n = 3 + p % 8;
        const double cx = centre(rng), cy = centre(rng), r = radius(rng), a0 = phase(rng);
        std::vector<ScreenVertex> poly;
        for (int k = 0; k < n; ++k) {
            const double a = a0 + 6.283185307179586 * k / n; // clockwise on screen (y down)
            poly.push_back({int32_t(std::lround((cx + r * std::cos(a)) * kSubPixels)),
                            int32_t(std::lround((cy + r * std::sin(a)) * kSubPixels)), 0.5});
        }
        std::vector<int> count(64 * 64, 0);
        for (int k = 1; k + 1 < n; ++k) {
            const ScreenVertex s[3] = {poly[0], poly[k], poly[k + 1]};
            TriangleSetup t;
            if (!Build(s, Settings(scissor, CullMode::Back), &t)) continue;
            for (int32_t y = t.Box.Y0; y < t.Box.Y1; ++y)
                for (int32_t x = t.Box.X0; x < t.Box.X1; ++x)
                    count[y * 64 + x] += Covers(t, x, y);
        }
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                ASSERT_LE(count[y * 64 + x], 1) << "polygon " << p << " pixel " << x << "," << y;
                bool inside = true;
                for (int k = 0; k < n; ++k) {
                    const ScreenVertex& a = poly[k];
                    const ScreenVertex& b = poly[(k + 1) % n];
                    const int64_t e =
                        int64_t(b.X - a.X) * (PixelCentre(y) - a.Y) - int64_t(b.Y - a.Y) * (PixelCentre(x) - a.X);
                    inside &= e > 0;
                }
                if (inside) {
                    ASSERT_EQ(count[y * 64 + x], 1) << "polygon " << p << " pixel " << x << "," << y;
                }
            }
    }
}

TEST(Raster, FacingAndDegenerateTriangles) {
    const PixelRect scissor{0, 0, 16, 16};
    const ScreenVertex cw[3] = {{kSubPixels, kSubPixels, 0},
                                {10 * kSubPixels, kSubPixels, 0},
                                {kSubPixels, 10 * kSubPixels, 0}}; // clockwise on screen
    const ScreenVertex ccw[3] = {cw[0], cw[2], cw[1]};
    const ScreenVertex line[3] = {
        {kSubPixels, kSubPixels, 0}, {5 * kSubPixels, 5 * kSubPixels, 0}, {10 * kSubPixels, 10 * kSubPixels, 0}};
    TriangleSetup t;
    EXPECT_TRUE(Build(cw, Settings(scissor, CullMode::Back), &t));
    EXPECT_FALSE(Build(ccw, Settings(scissor, CullMode::Back), &t));
    EXPECT_FALSE(Build(cw, Settings(scissor, CullMode::Front), &t));
    EXPECT_TRUE(Build(ccw, Settings(scissor, CullMode::Front), &t));
    ASSERT_TRUE(Build(ccw, Settings(scissor, CullMode::None), &t));
    EXPECT_TRUE(Covers(t, 2, 2)); // a back face drawn with culling off covers the same pixels
    EXPECT_FALSE(Build(line, Settings(scissor, CullMode::None), &t));
    const PixelRect elsewhere{32, 32, 48, 48};
    EXPECT_FALSE(Build(cw, Settings(elsewhere, CullMode::None), &t));
}

TEST(Raster, InterpolationIsPerspectiveCorrectAndExactForConstants) {
    // A triangle with w 1, 2 and 4 at its vertices; attribute 0 constant, attribute 1
    // 0, 1 and 2 at the vertices.
    const PixelRect scissor{0, 0, 64, 64};
    const ScreenVertex s[3] = {{0, 0, 0.25}, {64 * kSubPixels, 0, 0.5}, {0, 64 * kSubPixels, 0.75}};
    ClipVertex v[3] = {Vertex(1.0), Vertex(2.0), Vertex(4.0)};
    const float constant = 0.7f;
    for (int k = 0; k < 3; ++k) {
        v[k].Attributes[0] = constant;
        v[k].Attributes[1] = k;
    }
    TriangleSetup t;
    AttributeSetup attributes[kMaxAttributes];
    ASSERT_TRUE(Build(s, Settings(scissor, CullMode::None, 2), &t, v, attributes));
    double worst = 0.0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            if (!Covers(t, x, y)) continue;
            PixelValues out;
            Interpolate(t, attributes, 2, x, y, &out);
            ASSERT_EQ(out.Attributes[0], constant) << x << "," << y;
            // Screen barycentrics, then perspective weights b_k / w_k.
            const double b1 = (x + 0.5) / 64.0, b2 = (y + 0.5) / 64.0, b0 = 1.0 - b1 - b2;
            const double q0 = b0 / 1.0, q1 = b1 / 2.0, q2 = b2 / 4.0;
            const double expected = (q1 * 1.0 + q2 * 2.0) / (q0 + q1 + q2);
            worst = std::max(worst, std::fabs(out.Attributes[1] - expected));
            // Depth is affine on screen.
            EXPECT_NEAR(out.Depth, 0.25 * b0 + 0.5 * b1 + 0.75 * b2, 1e-6);
        }
    EXPECT_LT(worst, 2e-6);
}

} // namespace
} // namespace lumivo::device::cpu
