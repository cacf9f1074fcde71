// Slot storage and eviction of the snapshot cache.
#include "effect/SnapshotCache.h"

#include <limits>
#include <new>
#include <utility>

namespace lumivo {

bool SnapshotCache::Store(size_t slot, const ParticleRecord* records, size_t count) {
    std::vector<ParticleRecord> copy = std::move(m_Spare);
    m_Spare = {};
    try {
        copy.assign(records, records + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return Adopt(slot, std::move(copy));
}

bool SnapshotCache::Adopt(size_t slot, std::vector<ParticleRecord>&& records) {
    try {
        if (m_Slots.size() < slot + 1) m_Slots.resize(slot + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t bytes = records.size() * sizeof(ParticleRecord);
    Drop(slot);
    EvictFor(bytes, slot);
    m_Slots[slot].Records = std::move(records);
    m_Slots[slot].Stored = true;
    m_StoredBytes += bytes;
    return true;
}

int64_t SnapshotCache::NewestAtOrBelow(size_t slot) const {
    if (m_Slots.empty()) return -1;
    if (slot >= m_Slots.size()) slot = m_Slots.size() - 1;
    for (size_t s = slot + 1; s-- > 0;)
        if (m_Slots[s].Stored) return static_cast<int64_t>(s);
    return -1;
}

void SnapshotCache::Clear() {
    for (size_t slot = 0; slot < m_Slots.size(); ++slot)
        Drop(slot);
    m_Slots.clear();
    m_StoredBytes = 0;
}

void SnapshotCache::DropFrom(size_t first) {
    for (size_t slot = first; slot < m_Slots.size(); ++slot)
        Drop(slot);
}

void SnapshotCache::Drop(size_t slot) {
    Slot& s = m_Slots[slot];
    if (!s.Stored) return;
    m_StoredBytes -= s.Records.size() * sizeof(ParticleRecord);
    // Kept for the next copy when it is the largest array at hand.
    if (s.Records.capacity() > m_Spare.capacity()) m_Spare = std::move(s.Records);
    s.Records = {};
    s.Stored = false;
}

// Evicts the stored slot whose removal opens the smallest gap between its stored
// neighbours, until the incoming slot fits. Slot 0 and the slot being stored stay.
void SnapshotCache::EvictFor(size_t incomingBytes, size_t keep) {
    while (m_StoredBytes + incomingBytes > m_BudgetBytes) {
        size_t victim = 0, smallestGap = std::numeric_limits<size_t>::max();
        size_t previous = 0;
        for (size_t s = 1; s < m_Slots.size(); ++s) {
            if (!m_Slots[s].Stored && s != keep) continue;
            size_t next = s + 1;
            while (next < m_Slots.size() && !m_Slots[next].Stored && next != keep)
                ++next;
            const size_t gap = next - previous;
            if (s != keep && m_Slots[s].Stored && gap < smallestGap) {
                smallestGap = gap;
                victim = s;
            }
            previous = s;
        }
        if (victim == 0) return; // only slot 0 (and the incoming one) left: keep them over budget
        Drop(victim);
    }
}

} // namespace lumivo
