// Points to set-up triangles.
#include "device/cpu/pipeline/GeometryStage.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace lumivo::device::cpu {

namespace {

// Small enough that a few hundred particles already give several workers a chunk each.
constexpr uint32_t kPointsPerChunk = 128;

// Indices above 2 read w.
float ComponentOf(const Float4& v, uint32_t c) { return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w; }

// Flattens the varyings into the attribute list that clipping and setup carry. ShadePixel uses the
// same two tables to scatter the interpolated values back, so attribute i must mean the same
// component in both places.
void ToClipVertex(const DrawSetup& d, const programs::StripVertex& s, ClipVertex* out) {
    out->Position[0] = s.Position.x;
    out->Position[1] = s.Position.y;
    out->Position[2] = s.Position.z;
    out->Position[3] = s.Position.w;
    // No clipping has happened yet, so no error has built up.
    for (double& e : out->Error)
        e = 0.0;
    for (uint32_t i = 0; i < d.Raster.AttributeCount; ++i)
        out->Attributes[i] = ComponentOf(s.Varyings[d.AttributeVarying[i]], d.AttributeComponent[i]);
}

// Clips one triangle, projects what is left and cuts it into a fan around polygon vertex 0: five
// vertices give (0,1,2), (0,2,3) and (0,3,4).
void EmitTriangle(const DrawSetup& d, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                  TriangleList* out) {
    ClipVertex polygon[kMaxClipVertices];
    const uint32_t n = ClipTriangle(a, b, c, d.Raster.AttributeCount, d.Clip, polygon);
    if (n < 3) return;
    ScreenVertex screen[kMaxClipVertices];
    // Each vertex is projected once, so fan triangles that share an edge get identical snapped
    // coordinates and leave no gap or overlap along it.
    for (uint32_t i = 0; i < n; ++i)
        screen[i] = Project(polygon[i], d.Mapping);
    AttributeSetup attributes[kMaxAttributes];
    for (uint32_t i = 1; i + 1 < n; ++i) {
        const ClipVertex* tri[3] = {&polygon[0], &polygon[i], &polygon[i + 1]};
        const ScreenVertex s[3] = {screen[0], screen[i], screen[i + 1]};
        TriangleSetup setup;
        // A rejected triangle adds to neither list. That keeps the attributes of triangle i at i *
        // AttributeCount.
        if (!SetupTriangle(tri, s, d.Raster, &setup, attributes)) continue;
        out->Triangles.push_back(setup);
        out->Attributes.insert(out->Attributes.end(), attributes, attributes + d.Raster.AttributeCount);
    }
}

// Runs both programs for points [first, end) and appends their triangles to *out. The scratch
// values are local, so ranges can run at the same time as long as each has its own list.
void ProcessPoints(const DrawSetup& d, uint64_t first, uint64_t end, TriangleList* out) {
    // Slots from InputCount upwards stay zero for every point.
    Float4 inputs[programs::kVertexInputSlots] = {};
    programs::StageValues values;
    programs::PrimitiveStream stream;
    ClipVertex strip[programs::kMaxGeometryVertices];
    const uint32_t maxVertices = std::min(d.Geometry->MaxVertices, programs::kMaxGeometryVertices);
    for (uint64_t p = first; p < end; ++p) {
        // The sum is taken in 64 bits, so a large StartVertex cannot wrap round to the front of
        // the buffer during the fetch.
        const uint64_t vertex = uint64_t(d.StartVertex) + p;
        for (uint32_t j = 0; j < d.InputCount; ++j)
            inputs[j] = FetchInput(d.Inputs[j], vertex);
        // Cleared so that nothing carries over from the previous point.
        values = {};
        d.Vertex->Kernel(d.VertexBindings, inputs, uint32_t(vertex), values);
        stream.Clear();
        d.Geometry->Kernel(d.GeometryBindings, values, stream);

        // Strips to triangles; every other triangle has its first two vertices
        // exchanged so that all keep the strip's winding.
        const uint32_t count = std::min(stream.Count(), maxVertices);
        // Counts vertices since the last strip start, while k runs over the whole stream. With at
        // least three in the strip, k - 2 and k - 1 belong to the same strip as k.
        uint32_t inStrip = 0;
        for (uint32_t k = 0; k < count; ++k) {
            if (stream.StartsStrip(k)) inStrip = 0;
            ToClipVertex(d, stream.Vertex(k), &strip[k]);
            ++inStrip;
            if (inStrip < 3) continue;
            // A strip of vertices 0 to 4 gives (0,1,2), then (2,1,3) with the exchange, then
            // (2,3,4).
            const uint32_t t = inStrip - 3;
            if (t % 2 == 0)
                EmitTriangle(d, strip[k - 2], strip[k - 1], strip[k], out);
            else
                EmitTriangle(d, strip[k - 1], strip[k - 2], strip[k], out);
        }
    }
}

} // namespace

void RunGeometry(const DrawSetup& d, uint32_t vertexCount, DrawPath path, GeometryLists& lists) {
    // Rounds up: 300 points make 3 chunks, the last with 44 points.
    const uint32_t chunks = (vertexCount + kPointsPerChunk - 1) / kPointsPerChunk;
    // The list only grows, so chunk vectors keep their capacity between draws. Entries past this
    // draw's count may hold old triangles, which is why the loops below stop at chunks.
    if (lists.Chunks.size() < chunks) lists.Chunks.resize(chunks);
    // A run writes only its own chunk's list and reads the shared setup, so chunks can run in any
    // order.
    auto run = [&](uint32_t c) {
        TriangleList& list = lists.Chunks[c];
        list.Clear();
        const uint64_t first = uint64_t(c) * kPointsPerChunk;
        ProcessPoints(d, first, std::min<uint64_t>(first + kPointsPerChunk, vertexCount), &list);
    };
    if (path == DrawPath::Reference) {
        for (uint32_t c = 0; c < chunks; ++c)
            run(c);
    } else {
        tbb::parallel_for(tbb::blocked_range<uint32_t>(0, chunks, 1), [&](const tbb::blocked_range<uint32_t>& r) {
            for (uint32_t c = r.begin(); c != r.end(); ++c)
                run(c);
        });
    }
    // Totals come first, so the joined arrays are sized once before copying.
    size_t triangles = 0;
    for (uint32_t c = 0; c < chunks; ++c)
        triangles += lists.Chunks[c].Triangles.size();
    const size_t attributesPer = d.Raster.AttributeCount;
    TriangleList& all = lists.All;
    all.Triangles.resize(triangles);
    all.Attributes.resize(triangles * attributesPer);
    // Counts triangles, not attributes; the attribute position is derived from it.
    size_t at = 0;
    for (uint32_t c = 0; c < chunks; ++c) {
        const TriangleList& list = lists.Chunks[c];
        std::copy(list.Triangles.begin(), list.Triangles.end(), all.Triangles.begin() + at);
        std::copy(list.Attributes.begin(), list.Attributes.end(), all.Attributes.begin() + at * attributesPer);
        at += list.Triangles.size();
    }
}

} // namespace lumivo::device::cpu
