// Format facts of the CPU device, the bytes of a view, and the deferred clear of a CPU
// texture, written when the bytes are first needed.
#include "device/cpu/CpuResources.h"

#include <algorithm>
#include <cstring>

#include "device/ParallelPieces.h"

namespace lumivo::device::cpu {

// Decides which formats suit which use, turns a view into a byte range, and saves texture work by
// delaying clears and narrowing copies. ClearLater only folds masks together; ApplyPendingClear
// later runs them over the texels in one pass, so it has to come before the bytes are used.
// TwinWith pairs two textures of equal content, NoteWritten marks the cells a draw may change, and
// CopyDifferingCells moves the cells marked in either one. Untwin ends the pairing and wipes both
// records.
bool IsColorFormat(Format f) {
    return f == Format::R32G32B32A32Float || f == Format::R8G8B8A8Unorm || f == Format::R8G8B8A8UnormSrgb;
}

bool IsDepthFormat(Format f) { return f == Format::D24UnormS8Uint; }

// No sRGB element: a device decodes vertex data only as floats or plain unorm.
bool IsVertexInputFormat(Format f) { return f == Format::R32G32B32A32Float || f == Format::R8G8B8A8Unorm; }

bool CompatibleForCopy(Format a, Format b) {
    const auto rgba8 = [](Format f) { return f == Format::R8G8B8A8Unorm || f == Format::R8G8B8A8UnormSrgb; };
    return a == b || (rgba8(a) && rgba8(b));
}

// The range is clipped to the buffer: with 100 bytes, 16-byte elements, FirstElement 5 and
// NumElements 4, it starts at 80 and is 20 bytes long, not 64. The products are taken in 64 bits
// so that large element counts cannot wrap.
programs::ConstBytes ViewBytes(const CpuViewData& view) {
    if (view.Buffer) {
        const uint64_t size = view.Buffer->Size();
        const uint64_t start = uint64_t(view.FirstElement) * view.ElementBytes;
        if (start >= size) return {};
        const uint64_t length = std::min<uint64_t>(uint64_t(view.NumElements) * view.ElementBytes, size - start);
        return {view.Buffer->Data() + start, size_t(length)};
    }
    if (view.Texture) return {view.Texture->Data(), view.Texture->Size()};
    return {};
}

// Both sides leave their old pairings first, so no third texture keeps a pointer to either and
// both records start with no cell marked.
void CpuTexture2D::TwinWith(CpuTexture2D* other) {
    Untwin();
    other->Untwin();
    m_Twin = other;
    other->m_Twin = this;
}

void CpuTexture2D::Untwin() {
    // Both pointers are taken before the loop, whose first pass sets m_Twin to null.
    CpuTexture2D* const twins[2] = {this, m_Twin};
    for (CpuTexture2D* t : twins) {
        if (!t) continue;
        t->m_Twin = nullptr;
        if (t->m_AnyWritten) std::fill(t->m_Written.begin(), t->m_Written.end(), 0);
        t->m_AnyWritten = false;
    }
}

void CpuTexture2D::NoteWritten(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (!m_Twin || x0 >= x1 || y0 >= y1) return;
    if (m_Written.empty()) {
        try {
            m_Written.assign(size_t(CellWords()) * CellRows(), 0);
        } catch (...) {
            Untwin(); // without a record the copy back moves everything
            return;
        }
    }
    m_AnyWritten = true;
    const uint32_t words = CellWords();
    // The ends are exclusive, hence the minus one: x from 60 to 130 marks columns 0 to 2, and an
    // x1 of 128 would stop at column 1.
    for (uint32_t cy = y0 / kWrittenCellHeight; cy <= (y1 - 1) / kWrittenCellHeight; ++cy)
        for (uint32_t cx = x0 / kWrittenCellWidth; cx <= (x1 - 1) / kWrittenCellWidth; ++cx)
            m_Written[size_t(cy) * words + cx / 64] |= uint64_t(1) << (cx % 64);
}

void CpuTexture2D::CopyDifferingCells(const CpuTexture2D& source) {
    const uint32_t words = CellWords();
    const size_t texelBytes = FormatBytes(GetFormat());
    // m_Written may still be empty while m_AnyWritten is false, so the flag is tested before
    // indexing.
    const auto written = [&](const CpuTexture2D& t, size_t word) { return t.m_AnyWritten ? t.m_Written[word] : 0; };
    ForEachPiece(CellRows(), 16, [&](size_t first, size_t end) {
        for (size_t cy = first; cy < end; ++cy) {
            const uint32_t y0 = uint32_t(cy) * kWrittenCellHeight, y1 = std::min(Height(), y0 + kWrittenCellHeight);
            for (uint32_t w = 0; w < words; ++w) {
                uint64_t bits = written(*this, size_t(cy) * words + w) | written(source, size_t(cy) * words + w);
                while (bits) {
                    // A run of set bits: cells [c0, c1) of this word.
                    const uint32_t c0 = uint32_t(__builtin_ctzll(bits));
                    const uint64_t fromRun = bits >> c0;
                    // Bits 1 to 3 set give c0 = 1 and length 3, so texels 64 to 255 are copied. A
                    // full word is handled apart because __builtin_ctzll is undefined for zero.
                    const uint32_t length = ~fromRun == 0 ? 64 - c0 : uint32_t(__builtin_ctzll(~fromRun));
                    // A run reaching bit 63 ends the word; shifting by 64 would be undefined.
                    bits = length + c0 >= 64 ? 0 : bits & (~uint64_t(0) << (c0 + length));
                    const uint32_t x0 = (w * 64 + c0) * kWrittenCellWidth;
                    // The last column may be narrower than a cell.
                    const uint32_t x1 = std::min(Width(), (w * 64 + c0 + length) * kWrittenCellWidth);
                    for (uint32_t y = y0; y < y1; ++y)
                        std::memcpy(Row(y) + x0 * texelBytes, source.Row(y) + x0 * texelBytes, (x1 - x0) * texelBytes);
                }
            }
        }
    });
}

void CpuTexture2D::ApplyPendingClear() {
    if (!m_ClearPending) return;
    // Copied out first, since DiscardPendingClear resets both masks.
    const uint32_t keep = m_PendingKeep, set = m_PendingSet;
    DiscardPendingClear();
    const uint32_t width = Width();
    const size_t rowsPerPiece = std::max<size_t>(1, kCopyPieceBytes / std::max<size_t>(m_RowPitch, 1));
    // Texels only: the padding at the end of each row keeps its bytes, as a device's
    // clear never reaches it.
    ForEachPiece(Height(), rowsPerPiece, [&](size_t first, size_t end) {
        for (size_t y = first; y < end; ++y) {
            uint8_t* row = Row(static_cast<uint32_t>(y));
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t texel;
                std::memcpy(&texel, row + size_t{x} * 4, 4);
                texel = (texel & keep) | set;
                std::memcpy(row + size_t{x} * 4, &texel, 4);
            }
        }
    });
}

} // namespace lumivo::device::cpu
