// Channel orders and the copies between numpy arrays and the engine's frame.
#include "PixelConversion.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace lumivo::python {
namespace {

// Rows per piece: about 64 Ki pixels, enough to outweigh the cost of a task.
constexpr size_t kPiecePixels = size_t(1) << 16;

// Runs body(firstRow, endRow) over the frame's rows in fixed pieces.
template <class Body> void ForEachRowPiece(int width, int height, const Body& body) {
    // An empty frame has nothing to do, and a width of zero would be a division by zero on the
    // next line.
    if (width <= 0 || height <= 0) return;
    // Whole rows only, and at least one. A width of 1280 gives 65536 / 1280 = 51 rows, so 720 rows
    // make 15 pieces, the last holding rows 714 to 719.
    const size_t rowsPerPiece = std::max<size_t>(1, kPiecePixels / size_t(width));
    const size_t pieces = (size_t(height) + rowsPerPiece - 1) / rowsPerPiece;
    // A frame that fits in one piece runs on the calling thread without starting any task.
    if (pieces == 1) return body(0, height);
    // Isolated so that a worker waiting here never picks up a caller's unrelated task.
    tbb::this_task_arena::isolate([&] {
        // A grain of one with the simple partitioner splits down to single pieces. They may run at
        // the same time and in any order, so a body may write only to its own rows and must share
        // anything else with care.
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, pieces, 1),
            [&](const tbb::blocked_range<size_t>& range) {
                for (size_t p = range.begin(); p != range.end(); ++p)
                    body(int(p * rowsPerPiece), int(std::min(size_t(height), (p + 1) * rowsPerPiece)));
            },
            tbb::simple_partitioner());
    });
}

// For each channel of an order, the byte of the engine's pixel (B, G, R, A) it holds.
struct ChannelMap {
    int count;
    // Indexed by the channel's place in the order: for Rgba, entry 0 is 2 because red is the
    // engine's third byte. The fourth entry of the three-channel orders is filler that the loops
    // do not read.
    int engineByte[4];
};

ChannelMap MapOf(ChannelOrder order) {
    switch (order) {
    case ChannelOrder::Rgba:
        return {4, {2, 1, 0, 3}};
    case ChannelOrder::Bgra:
        return {4, {0, 1, 2, 3}};
    case ChannelOrder::Rgb:
        return {3, {2, 1, 0, 0}};
    case ChannelOrder::Bgr:
        return {3, {0, 1, 2, 0}};
    }
    // Reached only by a value outside the enumeration, which is then treated as Bgra.
    return {4, {0, 1, 2, 3}};
}

// Alpha is byte 3 of a pixel, which is the top byte of a word loaded on a little-endian machine;
// the masks in this file count on that.
constexpr uint32_t kAlphaBits = 0xFF000000u;

// Copies 4-byte pixels, exchanging bytes 0 and 2 (BGRA <-> RGBA) or not, setting alpha or
// not, in place or not; returns the AND of the source's alpha bits. Whole words so that the
// compiler can vectorise the loop.
template <bool Swap> uint32_t CopyWords(const uint8_t* source, uint8_t* target, size_t pixels, uint32_t setBits) {
    // Alpha bits survive the AND only if they are set in every pixel, so one comparison at the end
    // tells whether the whole run was opaque.
    uint32_t alphaAnd = kAlphaBits;
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t p;
        // memcpy allows any alignment, which matters because an array slice can start at any byte.
        std::memcpy(&p, source + 4 * i, 4);
        alphaAnd &= p;
        if constexpr (Swap) {
            const uint32_t rb = p & 0x00FF00FFu;
            // With p = 0xFF112233, rb is 0x00110033; its two halves change places around the kept
            // 0xFF002200, giving 0xFF332211.
            p = (p & 0xFF00FF00u) | (rb << 16) | (rb >> 16);
        }
        // The AND above was taken before this, so the result describes the source even when alpha
        // is forced here. Each pixel is read whole before it is written, which is what lets source
        // and target be the same buffer.
        p |= setBits;
        std::memcpy(target + 4 * i, &p, 4);
    }
    return alphaAnd & kAlphaBits;
}

// Alpha set to 255 in place, writing only the pixels that need it: most of a frame over an
// opaque picture already is, and cache lines left clean cost no write to memory.
void MakeOpaqueInPlace(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t p;
        std::memcpy(&p, pixels + 4 * i, 4);
        if ((p & kAlphaBits) != kAlphaBits) {
            p |= kAlphaBits;
            std::memcpy(pixels + 4 * i, &p, 4);
        }
    }
}

uint32_t AlphaAnd(const uint8_t* pixels, size_t count) {
    // Used when the pixels already lie in the engine's frame: it answers the same question as
    // CopyWords but writes nothing.
    uint32_t alphaAnd = kAlphaBits;
    for (size_t i = 0; i < count; ++i) {
        uint32_t p;
        std::memcpy(&p, pixels + 4 * i, 4);
        alphaAnd &= p;
    }
    return alphaAnd & kAlphaBits;
}

// For three-channel orders only. The output grows faster than the input, so the two buffers must
// not overlap.
void Expand(const uint8_t* source, uint8_t* bgra, size_t pixels, ChannelMap map) {
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* out = bgra + 4 * i;
        for (int c = 0; c < 3; ++c)
            out[map.engineByte[c]] = source[3 * i + size_t(c)];
        out[3] = 255;
    }
}

void Pack(const uint8_t* bgra, uint8_t* target, size_t pixels, ChannelMap map) {
    for (size_t i = 0; i < pixels; ++i) {
        // Alpha is dropped and the colours are taken as they stand, without being scaled by it.
        for (int c = 0; c < 3; ++c)
            target[3 * i + size_t(c)] = bgra[4 * i + size_t(map.engineByte[c])];
    }
}

// Both factors are widened before the multiplication, so the product is not formed in int.
size_t Pixels(int width, int firstRow, int endRow) { return size_t(width) * size_t(endRow - firstRow); }

} // namespace

std::optional<ChannelOrder> ParseChannelOrder(std::string_view text) {
    if (text == "rgba") return ChannelOrder::Rgba;
    if (text == "bgra") return ChannelOrder::Bgra;
    if (text == "rgb") return ChannelOrder::Rgb;
    if (text == "bgr") return ChannelOrder::Bgr;
    return std::nullopt;
}

int ChannelCount(ChannelOrder order) { return MapOf(order).count; }

bool PixelView::Packed() const {
    const ptrdiff_t channels = ChannelCount(order);
    // The stride of a dimension with a single entry is not used to reach anything and may hold any
    // value, so it is ignored. For 1280 RGBA pixels a row, the strides must be 1, 4 and 5120.
    return channelStride == 1 && (width <= 1 || pixelStride == channels) &&
           (height <= 1 || rowStride == width * channels);
}

const uint8_t* PixelView::Begin() const {
    ptrdiff_t low = 0;
    const ptrdiff_t extents[3][2] = {{rowStride, height}, {pixelStride, width}, {channelStride, ChannelCount(order)}};
    // data points at the first pixel, which is not the lowest address when a stride is negative.
    // For 720 rows at a stride of -5120, the lowest byte lies 719 * 5120 = 3681280 bytes before
    // it.
    for (const auto& [stride, count] : extents)
        if (stride < 0 && count > 0) low += stride * (count - 1);
    return data + low;
}

const uint8_t* PixelView::End() const {
    ptrdiff_t high = 0;
    const ptrdiff_t extents[3][2] = {{rowStride, height}, {pixelStride, width}, {channelStride, ChannelCount(order)}};
    for (const auto& [stride, count] : extents)
        if (stride > 0 && count > 0) high += stride * (count - 1);
    // One past the highest byte. A packed 1280 by 720 RGBA frame gives 3681280 + 5116 + 3 + 1 =
    // 3686400, its full size.
    return data + high + 1;
}

bool MayOverlap(const PixelView& a, const uint8_t* begin, const uint8_t* end) {
    // Compares whole address ranges, so it can answer yes for views that share no byte, such as
    // the left and right halves of one wide array. A no is certain.
    return a.Begin() < end && begin < a.End();
}

void FillEngineFrame(uint8_t* bgra, int width, int height, Rgba8 colour) {
    // The colour is laid out once in the engine's byte order, then stored as one word per pixel.
    const uint8_t pixel[4] = {colour.b, colour.g, colour.r, colour.a};
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    ForEachRowPiece(width, height, [&](int first, int end) {
        uint8_t* out = bgra + size_t(first) * size_t(width) * 4;
        for (size_t i = 0, n = Pixels(width, first, end); i < n; ++i)
            std::memcpy(out + 4 * i, &word, 4);
    });
}

bool CopyToEngineFrame(const PixelView& source, uint8_t* bgra) {
    const ChannelMap map = MapOf(source.order);
    const int width = source.width;
    const size_t rowBytes = size_t(width) * size_t(map.count);
    // Pieces on several threads may write this, hence the atomic. It only goes from true to false,
    // so the order in which they finish does not matter.
    std::atomic<bool> opaque = true;
    ForEachRowPiece(width, source.height, [&](int first, int end) {
        uint8_t* out = bgra + size_t(first) * size_t(width) * 4;
        const size_t n = Pixels(width, first, end);
        if (source.Packed()) {
            const uint8_t* in = source.data + size_t(first) * rowBytes;
            uint32_t alphaAnd = kAlphaBits;
            // The source already is the engine's frame, so only its alpha has to be read.
            if (source.order == ChannelOrder::Bgra && in == out)
                alphaAnd = AlphaAnd(in, n);
            else if (source.order == ChannelOrder::Bgra)
                alphaAnd = CopyWords<false>(in, out, n, 0);
            else if (source.order == ChannelOrder::Rgba)
                alphaAnd = CopyWords<true>(in, out, n, 0);
            else
                Expand(in, out, n, map);
            // Expand leaves alphaAnd at its full value, so a source without alpha counts as
            // opaque.
            if (alphaAnd != kAlphaBits) opaque = false;
            return;
        }
        uint8_t alphaAnd = 255;
        for (int y = first; y < end; ++y) {
            const uint8_t* row = source.data + ptrdiff_t(y) * source.rowStride;
            // out runs on from row to row because the engine's frame has no gaps, while the source
            // address is worked out afresh from its strides.
            for (int x = 0; x < width; ++x, out += 4) {
                const uint8_t* in = row + ptrdiff_t(x) * source.pixelStride;
                for (int c = 0; c < map.count; ++c)
                    out[map.engineByte[c]] = in[ptrdiff_t(c) * source.channelStride];
                // Set before the AND below, which reads alpha from the pixel just written.
                if (map.count == 3) out[3] = 255;
                alphaAnd &= out[3];
            }
        }
        if (alphaAnd != 255) opaque = false;
    });
    return opaque;
}

void CopyFromEngineFrame(const uint8_t* bgra, const PixelView& target, Alpha alpha) {
    const ChannelMap map = MapOf(target.order);
    const int width = target.width;
    const size_t rowBytes = size_t(width) * size_t(map.count);
    const uint32_t setBits = alpha == Alpha::Opaque ? kAlphaBits : 0;
    ForEachRowPiece(width, target.height, [&](int first, int end) {
        const uint8_t* in = bgra + size_t(first) * size_t(width) * 4;
        const size_t n = Pixels(width, first, end);
        if (target.Packed()) {
            uint8_t* out = target.data + size_t(first) * rowBytes;
            if (target.order == ChannelOrder::Bgra) {
                // When the target is the engine's frame itself, there is nothing to copy, and
                // alpha is touched only if it must be opaque.
                if (in != out)
                    CopyWords<false>(in, out, n, setBits);
                else if (setBits)
                    MakeOpaqueInPlace(out, n);
            } else if (target.order == ChannelOrder::Rgba) {
                CopyWords<true>(in, out, n, setBits);
            } else {
                Pack(in, out, n, map);
            }
            return;
        }
        for (int y = first; y < end; ++y) {
            uint8_t* row = target.data + ptrdiff_t(y) * target.rowStride;
            for (int x = 0; x < width; ++x, in += 4) {
                uint8_t* out = row + ptrdiff_t(x) * target.pixelStride;
                // c reaches 3 only for orders with an alpha channel, so the forced 255 cannot land
                // on a colour.
                for (int c = 0; c < map.count; ++c)
                    out[ptrdiff_t(c) * target.channelStride] = c == 3 && setBits ? 255 : in[map.engineByte[c]];
            }
        }
    });
}

} // namespace lumivo::python
