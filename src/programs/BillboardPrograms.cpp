// The billboard programs in executable form.
#include "programs/BillboardPrograms.h"

#include <bit>

namespace lumivo::programs {

namespace {

struct Vec3 {
    float x, y, z;
};

// Component-wise helpers for Transform and the corner sums; each operation rounds to float, so
// regrouping calls can change the last bits of a result.
Vec3 Scale(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Float4 Scale(float s, Float4 v) { return {s * v.x, s * v.y, s * v.z, s * v.w}; }
Float4 Add(Float4 a, Float4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

// Fade over the first and the last 500 ms of a particle's life.
constexpr float kFadeRate = std::bit_cast<float>(0x3B03126Fu); // 0.002
static_assert(kFadeRate == 0.002f);

// The world point times the view-projection rows, in the order the program evaluates it.
Float4 Transform(const Float4 m[4], Vec3 w) {
    Float4 c = Scale(w.y, m[1]);
    c = Add(Scale(w.x, m[0]), c);
    c = Add(Scale(w.z, m[2]), c);
    // The last row is added unscaled because the point's fourth coordinate is taken as 1.
    return Add(c, m[3]);
}

constexpr size_t kRecordBytes = sizeof(ParticleRecord);

} // namespace

// Only the colour comes from the vertex input; the rest is read from the record that vertexId
// selects and passed on for BillboardGeometry to expand.
void BillboardVertex(const StageBindings& bindings, const Float4* inputs, uint32_t vertexId, StageValues& out) {
    const ConstBytes records = bindings.ShaderResources[0];
    // Widened before multiplying, so a large vertex id cannot wrap the byte offset at 32 bits.
    const size_t base = size_t(vertexId) * kRecordBytes;
    Float4 pos = LoadFloat4(records, base + offsetof(ParticleRecord, pos));
    pos.w = 0.0f; // not fetched
    out.Elements[kBillboardPosition] = pos;
    out.Elements[kBillboardColor] = inputs[0];
    out.Elements[kBillboardLife] = LoadFloat4(records, base + offsetof(ParticleRecord, life));
    out.Elements[kBillboardImage] = LoadFloat4(records, base + offsetof(ParticleRecord, ImageIndex));
    out.Elements[kBillboardSize] = LoadFloat4(records, base + offsetof(ParticleRecord, particleSize));
    out.Elements[kBillboardAlpha] = LoadFloat4(records, base + offsetof(ParticleRecord, particleAlpha));
}

void BillboardGeometry(const StageBindings& bindings, const StageValues& point, PrimitiveStream& out) {
    const Float4 life = point.Elements[kBillboardLife];
    // Written as a negated comparison so that a NaN life also counts as dead and appends no
    // vertices.
    if (!(life.x > 0.0f)) {
        out.RestartStrip();
        return;
    }

    float fade;
    // The ramp on life.x is tested first and wins where both windows overlap: with life.z 600 and
    // life.x 400 the fade is 0.8, although the age of 200 would give 0.4. With life.z 2000, a
    // life.x of 1900 gives age 100 and fade 0.2, and a life.x of 1000 gives 1.
    if (life.x < 500.0f) {
        fade = kFadeRate * life.x;
    } else {
        const float age = life.z - life.x;
        fade = age < 500.0f ? age * kFadeRate : 1.0f;
    }

    const ConstBytes cb0 = bindings.Constants[0];
    Float4 viewProj[4];
    for (int r = 0; r < 4; ++r)
        viewProj[r] = LoadFloat4(cb0, offsetof(GeometryConstants, g_mWorldViewProj) + size_t(r) * sizeof(Float4));
    // The first two rows of the inverse view serve as the camera's right and up axes in world
    // space; offsetting corners along them turns the square towards the camera.
    const Float4 invView0 = LoadFloat4(cb0, offsetof(GeometryConstants, g_mInvView));
    const Float4 invView1 = LoadFloat4(cb0, offsetof(GeometryConstants, g_mInvView) + sizeof(Float4));
    const float externalAlpha = LoadFloat4(cb0, offsetof(GeometryConstants, m_ExternalAlpha)).x;

    const Float4 color = point.Elements[kBillboardColor];
    float alpha = color.w * point.Elements[kBillboardAlpha].x;
    alpha = fade * alpha;
    alpha = alpha * externalAlpha;

    const Float4 p4 = point.Elements[kBillboardPosition];
    const Vec3 p{p4.x, p4.y, p4.z};
    const Vec3 right{invView0.x, invView0.y, invView0.z};
    const Vec3 up{invView1.x, invView1.y, invView1.z};
    // Half the edge length, since corners lie s to either side of the centre along both axes: a
    // size of 2 spans 4 units when the axes have unit length.
    const float s = point.Elements[kBillboardSize].x;
    const float ns = -s;

    // Colour and image are the same at all four corners, so they are set once and emit rewrites
    // only the position and texture coordinates.
    StripVertex v{};
    v.Varyings[kBillboardVaryingColor] = {color.x, color.y, color.z, alpha};
    v.Varyings[kBillboardVaryingImage] = point.Elements[kBillboardImage];
    auto emit = [&](Vec3 corner, float u, float t) {
        v.Position = Transform(viewProj, corner);
        v.Varyings[kBillboardTexcoord] = {u, t, 0.0f, 0.0f};
        out.Append(v);
    };

    // Strip order is upper left, upper right, lower left, lower right, so that the two triangles
    // share a diagonal and fill the square; t grows downward, against the up axis.
    emit(Add(Add(Scale(ns, right), Scale(s, up)), p), 0.0f, 0.0f);
    emit(Add(Add(Scale(s, up), Scale(s, right)), p), 1.0f, 0.0f);
    const Vec3 downward = Scale(ns, up);
    emit(Add(Add(downward, Scale(ns, right)), p), 0.0f, 1.0f);
    emit(Add(Add(downward, Scale(s, right)), p), 1.0f, 1.0f);
    // Ends the strip so the next particle's vertices do not join onto this square.
    out.RestartStrip();
}

Float4 BillboardPixel(const StageBindings& bindings, const Float4* varyings) {
    const Float4 c = varyings[kBillboardVaryingColor];
    const float extend = LoadFloat4(bindings.Constants[0], offsetof(PixelConstants, m_Extend)).x;
    if (!BillboardTextured(extend)) return c;
    const uint32_t k = BillboardImageSlot(varyings[kBillboardVaryingImage].x);
    // Must precede the sampling below, which would otherwise be asked for a slot past the last
    // one.
    if (k >= kBillboardImageSlots) return {0.0f, 0.0f, 0.0f, 0.0f};
    const Float4 uv = varyings[kBillboardTexcoord];
    const Float4 texel =
        bindings.Textures ? bindings.Textures->Sample(k, 0, uv.x, uv.y) : Float4{0.0f, 0.0f, 0.0f, 0.0f};
    // The fade arrives in c.w and scales only the alpha; red, green and blue are not multiplied by
    // it.
    return {texel.x * c.x, texel.y * c.y, texel.z * c.z, texel.w * c.w};
}

const VertexProgram kBillboardVertexProgram{&BillboardVertex};
const GeometryProgram kBillboardGeometryProgram{&BillboardGeometry, 4};
// TEXCOORD.xy, COLOR.xyzw, IMAGE.x
const PixelProgram kBillboardPixelProgram{&BillboardPixel, {0x3, 0xF, 0x1, 0x0}};

} // namespace lumivo::programs
