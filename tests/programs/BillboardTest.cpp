// The billboard programs on their own: record fetch, fade, alpha, corners, transform
// and the pixel program's texture choice.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "programs/BillboardPrograms.h"

namespace lumivo::programs {
namespace {

// Geometry stage bindings over a constant block held by the test.
struct GeometryFixture {
    // Zero-initialised, so a test sets just the fields it cares about. Run binds the address of
    // this member, so the fixture has to stay alive while the program reads it.
    GeometryConstants Constants{};
    StageBindings Bindings;

    // Index i * 5 walks the diagonal of a 4x4 matrix stored as 16 floats: 0, 5, 10 and 15.
    GeometryFixture() {
        // Identity view-projection and view axes: corners come out as world points.
        for (int i = 0; i < 4; ++i)
            Constants.g_mWorldViewProj[i * 5] = Constants.g_mInvView[i * 5] = 1.0f;
        // One is the neutral factor, so an alpha seen by a test comes from colour, particle alpha
        // and fade unless the test changes this.
        Constants.m_ExternalAlpha = {1.0f, 0.0f, 0.0f, 0.0f};
    }

    // Binds the constants at slot 0 on each call, so edits a test makes to Constants after
    // construction are seen by the program. The stream starts empty and holds the output of this
    // one point.
    PrimitiveStream Run(const StageValues& point) {
        Bindings.Constants[0] = {reinterpret_cast<const uint8_t*>(&Constants), sizeof Constants};
        PrimitiveStream out;
        BillboardGeometry(Bindings, point, out);
        return out;
    }
};

// Builds by hand what the vertex stage would pass on. Just life.x (time left) and life.z (full
// life) are set, since the fade depends on these two. The four image values differ from each other
// so that a swapped component shows up in the pass-through test.
StageValues Point(Float4 pos, float size, float lifeX, float lifeZ, Float4 color = {1, 1, 1, 1}, float alpha = 1) {
    StageValues v{};
    v.Elements[kBillboardPosition] = pos;
    v.Elements[kBillboardColor] = color;
    v.Elements[kBillboardLife] = {lifeX, 0.0f, lifeZ, 0.0f};
    v.Elements[kBillboardImage] = {1.5f, 2.5f, 3.5f, 4.5f};
    v.Elements[kBillboardSize] = {size, 0.0f, 0.0f, 0.0f};
    v.Elements[kBillboardAlpha] = {alpha, 0.0f, 0.0f, 0.0f};
    return v;
}

constexpr float kRate = 0x1.0624dep-9f; // the program's 0.002, bits 0x3B03126F

// Pins the test's own constant to the exact bit pattern. The fade expectations below are compared
// without tolerance, so a rate one unit off in the last place would make them fail.
TEST(BillboardGeometry, FadeRate) { EXPECT_EQ(std::bit_cast<uint32_t>(kRate), 0x3B03126Fu); }

// The age is life.z - life.x. With (600, 1000) the age is 400 and alpha is 400 x 0.002 = 0.8. With
// (400, 600) both bands apply: fade-out gives 0.8 where fade-in at age 200 would give 0.4, so the
// result shows which one wins.
TEST(BillboardGeometry, FadeOverLifeAndAge) {
    struct Case {
        float LifeX, LifeZ;
        bool Drawn;
        float Alpha;
    };
    const Case cases[] = {
        {0.0f, 1000.0f, false, 0.0f},             // dead
        {-5.0f, 1000.0f, false, 0.0f},            // waiting
        {NAN, 1000.0f, false, 0.0f},              // not above zero
        {0.5f, 1000.0f, true, 0x1.0624dep-10f},   // fade-out: 0.002 x 0.5
        {500.0f, 1000.0f, true, 1.0f},            // neither band: age is 500, not below
        {400.0f, 600.0f, true, kRate * 400.0f},   // young and near its end: fade-out wins (0.8)
        {600.0f, 1000.0f, true, 400.0f * kRate},  // fade-in at age 400
        {1000.0f, 600.0f, true, -400.0f * kRate}, // negative age: negative alpha, not clamped
        {1000.0f, NAN, true, 1.0f},               // NaN age is not below 500
    };
    for (const Case& c : cases) {
        GeometryFixture g;
        const PrimitiveStream out = g.Run(Point({0, 0, 0, 0}, 1.0f, c.LifeX, c.LifeZ));
        // An undrawn point must emit no vertices at all rather than four invisible ones. The loop
        // below then has nothing to visit, so Alpha has no effect in those cases.
        ASSERT_EQ(out.Count(), c.Drawn ? 4u : 0u) << c.LifeX << " " << c.LifeZ;
        for (uint32_t i = 0; i < out.Count(); ++i)
            EXPECT_EQ(out.Vertex(i).Varyings[kBillboardVaryingColor].w, c.Alpha) << c.LifeX << " " << c.LifeZ;
    }
}

// With life.x = 88 the fade is 0.176, and the product is 0.59 x 0.87 x 0.176 x 0.81, about 0.0732.
// The exact comparison fixes the order of multiplication as well as the factors. Colour's x, y and
// z must come through unscaled by alpha.
TEST(BillboardGeometry, AlphaIsColourTimesParticleThenFadeThenExternal) {
    GeometryFixture g;
    g.Constants.m_ExternalAlpha.x = 0.81f;
    const PrimitiveStream out = g.Run(Point({0, 0, 0, 0}, 1.0f, 88.0f, 1000.0f, {0.25f, 0.5f, 0.75f, 0.59f}, 0.87f));
    ASSERT_EQ(out.Count(), 4u);
    // Every other order of the three products rounds differently for these values.
    EXPECT_EQ(out.Vertex(0).Varyings[kBillboardVaryingColor].w, 0x1.2bbaa8p-4f);
    EXPECT_EQ(out.Vertex(0).Varyings[kBillboardVaryingColor].x, 0.25f);
    EXPECT_EQ(out.Vertex(0).Varyings[kBillboardVaryingColor].y, 0.5f);
    EXPECT_EQ(out.Vertex(0).Varyings[kBillboardVaryingColor].z, 0.75f);
}

// Life 1000 of 2000 lies outside both fade bands, so the external factor alone brings alpha to
// zero. The quad is still emitted: a zero alpha is not a reason to drop the point.
TEST(BillboardGeometry, ExternalAlphaZeroStillDraws) {
    GeometryFixture g;
    g.Constants.m_ExternalAlpha.x = 0.0f;
    const PrimitiveStream out = g.Run(Point({0, 0, 0, 0}, 1.0f, 1000.0f, 2000.0f));
    ASSERT_EQ(out.Count(), 4u);
    EXPECT_EQ(out.Vertex(0).Varyings[kBillboardVaryingColor].w, 0.0f);
}

// Size is the distance from the centre to each side, not the full width: centre (10, 20) with size
// 2 spans x 8 to 12 and y 18 to 22. Corners come in strip order, upper left, upper right, lower
// left, lower right, and texcoords follow the corner index, not the final position.
TEST(BillboardGeometry, CornersTexcoordsAndPassThrough) {
    struct Corner {
        float X, Y, U, V;
    };
    struct Case {
        float Size;
        Corner Corners[4];
    };
    const Case cases[] = {
        {2.0f, {{8, 22, 0, 0}, {12, 22, 1, 0}, {8, 18, 0, 1}, {12, 18, 1, 1}}},
        // Negative size: the same square turned by 180 degrees.
        {-2.0f, {{12, 18, 0, 0}, {8, 18, 1, 0}, {12, 22, 0, 1}, {8, 22, 1, 1}}},
    };
    for (const Case& c : cases) {
        GeometryFixture g;
        // The 99 in w must have no influence: the transform takes w as 1, which the check on
        // Position.w confirms.
        const PrimitiveStream out = g.Run(Point({10, 20, 30, 99}, c.Size, 1000.0f, 2000.0f, {0.1f, 0.2f, 0.3f, 1}));
        ASSERT_EQ(out.Count(), 4u);
        EXPECT_TRUE(out.StartsStrip(0));
        for (uint32_t i = 0; i < 4; ++i) {
            const StripVertex& v = out.Vertex(i);
            EXPECT_EQ(v.Position.x, c.Corners[i].X) << c.Size << " corner " << i;
            EXPECT_EQ(v.Position.y, c.Corners[i].Y) << c.Size << " corner " << i;
            EXPECT_EQ(v.Position.z, 30.0f);
            EXPECT_EQ(v.Position.w, 1.0f);
            EXPECT_EQ(v.Varyings[kBillboardTexcoord].x, c.Corners[i].U);
            EXPECT_EQ(v.Varyings[kBillboardTexcoord].y, c.Corners[i].V);
            EXPECT_EQ(v.Varyings[kBillboardVaryingColor].x, 0.1f);
            EXPECT_EQ(v.Varyings[kBillboardVaryingColor].z, 0.3f);
            const Float4 image = v.Varyings[kBillboardVaryingImage];
            EXPECT_EQ(image.x, 1.5f);
            EXPECT_EQ(image.w, 4.5f);
        }
    }
}

// Right is read from elements 0 to 2 and up from 4 to 6. Corner 0 is centre - right x 3 + up x 3 =
// (3, 0, 3), and corner 3 is its opposite. Reading the matrix by columns would lose the up axis
// here and fail.
TEST(BillboardGeometry, CornersFollowTheViewAxes) {
    GeometryFixture g;
    // Right = -x, up = +z: the engine camera's right axis is world -x.
    float* inv = g.Constants.g_mInvView;
    std::memset(inv, 0, 16 * sizeof(float));
    inv[0] = -1.0f;
    inv[6] = 1.0f;
    const PrimitiveStream out = g.Run(Point({0, 0, 0, 0}, 3.0f, 1000.0f, 2000.0f));
    ASSERT_EQ(out.Count(), 4u);
    EXPECT_EQ(out.Vertex(0).Position.x, 3.0f);
    EXPECT_EQ(out.Vertex(0).Position.z, 3.0f);
    EXPECT_EQ(out.Vertex(3).Position.x, -3.0f);
    EXPECT_EQ(out.Vertex(3).Position.z, -3.0f);
}

// Float addition is not associative, so the order of the sum is part of the result. Size 0 puts
// the corners on the centre, which leaves the transform as the one source of rounding: y + x gives
// 1e8, adding z gives 0, adding the translation gives 0.25.
TEST(BillboardGeometry, TransformAddsYRowFirstThenXThenZThenTranslation) {
    GeometryFixture g;
    float* m = g.Constants.g_mWorldViewProj;
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[4] = m[8] = 1.0f; // clip x = x + y + z
    m[12] = 0.25f;
    m[15] = 1.0f;
    // 1 + 1e8 rounds to 1e8, which -1e8 cancels; any other grouping keeps the 1.
    const PrimitiveStream out = g.Run(Point({1e8f, 1.0f, -1e8f, 0}, 0.0f, 1000.0f, 2000.0f));
    ASSERT_EQ(out.Count(), 4u);
    EXPECT_EQ(out.Vertex(0).Position.x, 0.25f);
    EXPECT_EQ(out.Vertex(0).Position.w, 1.0f);
}

// Record 0 is all zeros and record 1 is filled, so reading id 1 also checks the record stride. The
// colour array has one entry although the id is 1: colour is not indexed by the id.
TEST(BillboardVertex, FetchesRecordAndColour) {
    std::vector<ParticleRecord> records(2);
    std::memset(records.data(), 0, records.size() * sizeof(ParticleRecord));
    records[1].pos = {1, 2, 3, 4};
    records[1].life = {5, 6, 7, 8};
    records[1].ImageIndex = {1.7f, 0, 0, 0};
    records[1].particleSize = {9, 10, 11, 12};
    records[1].particleAlpha = {0.5f, 0, 0, 0};
    StageBindings b;
    b.ShaderResources[0] = {reinterpret_cast<const uint8_t*>(records.data()), records.size() * sizeof(ParticleRecord)};
    const Float4 color[1] = {{0.1f, 0.2f, 0.3f, 0.4f}};

    StageValues out{};
    BillboardVertex(b, color, 1, out);
    EXPECT_EQ(out.Elements[kBillboardPosition].x, 1.0f);
    EXPECT_EQ(out.Elements[kBillboardPosition].z, 3.0f);
    EXPECT_EQ(out.Elements[kBillboardPosition].w, 0.0f); // pos.w is not fetched
    EXPECT_EQ(out.Elements[kBillboardColor].w, 0.4f);
    EXPECT_EQ(out.Elements[kBillboardLife].z, 7.0f);
    // The fraction survives this stage; truncation to a slot is left to the pixel program.
    EXPECT_EQ(out.Elements[kBillboardImage].x, 1.7f);
    EXPECT_EQ(out.Elements[kBillboardSize].x, 9.0f);
    EXPECT_EQ(out.Elements[kBillboardAlpha].x, 0.5f);

    // Past the end of the records: zeros, so life.x is 0 and nothing is drawn.
    for (uint32_t id : {2u, 1000000u, 0xFFFFFFFFu}) {
        StageValues past{};
        // Filled with ones first, so the zero seen afterwards must have been written by the
        // program and not left over from initialisation.
        past.Elements[kBillboardLife] = {1, 1, 1, 1};
        BillboardVertex(b, color, id, past);
        EXPECT_EQ(past.Elements[kBillboardLife].x, 0.0f) << id;
        EXPECT_EQ(past.Elements[kBillboardSize].x, 0.0f) << id;
    }
}

// Answers each texture slot with its own colour and records what was asked.
class SlotColours final : public TextureUnit {
  public:
    Float4 Sample(uint32_t textureSlot, uint32_t samplerSlot, float u, float v) const override {
        LastSlot = int(textureSlot);
        LastSampler = int(samplerSlot);
        LastU = u;
        LastV = v;
        return {0.25f * float(textureSlot + 1), 0.5f, 1.0f, 0.5f};
    }
    // Mutable because Sample is const. The -1 stands until the first call, which is how a test
    // tells that no texture was sampled.
    mutable int LastSlot = -1, LastSampler = -1;
    mutable float LastU = 0, LastV = 0;
};

// Extend decides between flat colour and texture, then Image picks the slot. An image out of range
// gives transparent black, not the flat colour, and must not reach Sample.
TEST(BillboardPixel, ChoosesTextureOrFlatColour) {
    struct Case {
        float Extend, Image;
        int Slot; // -1: no sample
        Float4 Expected;
    };
    const Float4 c{0.5f, 0.25f, 1.0f, 0.5f};
    // Texture colour times vertex colour, component by component. Slot 1 gives red 0.25 x 2 x 0.5
    // = 0.25. The factors are exact in binary, so equality is a fair check.
    const auto tinted = [&](int k) { return Float4{0.25f * float(k + 1) * 0.5f, 0.125f, 1.0f, 0.25f}; };
    const Case cases[] = {
        {0.0f, 1.0f, -1, c},         // texturing off: flat colour
        {-0.0f, 1.0f, -1, c},        // negative zero is zero
        {1.0f, 1.7f, 1, tinted(1)},  // truncation
        {1.0f, -0.5f, 0, tinted(0)}, // negative gives 0
        {1.0f, NAN, 0, tinted(0)},   // NaN gives 0
        {1.0f, 2.99f, 2, tinted(2)},
        {NAN, 0.0f, 0, tinted(0)}, // NaN is unequal to zero: textured
        {-1.0f, 0.0f, 0, tinted(0)},
        {1.0f, 3.0f, -1, {0, 0, 0, 0}}, // no such image: transparent
        {1.0f, 1e10f, -1, {0, 0, 0, 0}},
        {1.0f, INFINITY, -1, {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        // A new unit for each case, so LastSlot is back at -1 and cannot carry over from the case
        // before.
        SlotColours unit;
        const PixelConstants pc{{k.Extend, 0, 0, 0}};
        StageBindings b;
        b.Constants[0] = {reinterpret_cast<const uint8_t*>(&pc), sizeof pc};
        b.Textures = &unit;
        Float4 varyings[kVaryings] = {};
        varyings[kBillboardTexcoord] = {0.125f, 0.875f, 0, 0};
        varyings[kBillboardVaryingColor] = c;
        varyings[kBillboardVaryingImage] = {k.Image, 0, 0, 0};
        const Float4 out = BillboardPixel(b, varyings);
        EXPECT_EQ(unit.LastSlot, k.Slot) << k.Extend << " " << k.Image;
        EXPECT_EQ(out.x, k.Expected.x) << k.Extend << " " << k.Image;
        EXPECT_EQ(out.y, k.Expected.y) << k.Extend << " " << k.Image;
        EXPECT_EQ(out.z, k.Expected.z) << k.Extend << " " << k.Image;
        EXPECT_EQ(out.w, k.Expected.w) << k.Extend << " " << k.Image;
        if (k.Slot >= 0) {
            EXPECT_EQ(unit.LastSampler, 0);
            EXPECT_EQ(unit.LastU, 0.125f);
            EXPECT_EQ(unit.LastV, 0.875f);
        }
    }
}

// An id looked up under another kind must give null, so a caller can't run a program in the wrong
// stage.
TEST(BillboardPrograms, RegisteredByIdAndKind) {
    EXPECT_NE(FindVertexProgram(ProgramId::BillboardVertex), nullptr);
    EXPECT_NE(FindGeometryProgram(ProgramId::BillboardGeometry), nullptr);
    EXPECT_NE(FindPixelProgram(ProgramId::BillboardPixel), nullptr);
    EXPECT_EQ(FindVertexProgram(ProgramId::BillboardPixel), nullptr);
    EXPECT_EQ(FindGeometryProgram(ProgramId::ParticleUpdate), nullptr);
    EXPECT_EQ(FindPixelProgram(ProgramId::BillboardVertex), nullptr);
    // The declared maximum has to cover the four corners that one point emits.
    EXPECT_GE(FindGeometryProgram(ProgramId::BillboardGeometry)->MaxVertices, 4u);
}

} // namespace
} // namespace lumivo::programs
