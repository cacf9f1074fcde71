// The deferred clear of a CPU texture, written when the bytes are first needed.
#include "device/cpu/CpuResources.h"

#include <cstring>

#include "device/ParallelPieces.h"

namespace lumivo::device::cpu {

void CpuTexture2D::ApplyPendingClear() {
    if (!m_ClearPending) return;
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
