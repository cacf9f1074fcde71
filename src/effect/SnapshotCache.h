// Saved particle states for seeking back: slot j holds the state at tick j x interval
// or is empty. Memory is bounded by a byte budget; when a new slot would exceed it,
// stored slots are evicted (never slot 0) so that the kept ones stay evenly spread.
// An evicted slot behaves exactly as one that was never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "programs/ProgramData.h"

namespace lumivo {

// Default bound of one engine's snapshots.
inline constexpr size_t kSnapshotBudgetBytes = size_t(256) << 20;

class SnapshotCache {
  public:
    explicit SnapshotCache(size_t budgetBytes = kSnapshotBudgetBytes) : m_BudgetBytes(budgetBytes) {}

    // Stores a copy of records in slot k (replacing what it held). False when the copy
    // could not be allocated; the slot is then as it was.
    bool Store(size_t slot, const ParticleRecord* records, size_t count);
    // Stores records in slot k, taken over without a copy. False when the slot table
    // could not grow; the slot is then as it was and records are left alone.
    bool Adopt(size_t slot, std::vector<ParticleRecord>&& records);
    // The newest stored slot at or below slot, or -1.
    int64_t NewestAtOrBelow(size_t slot) const;
    const std::vector<ParticleRecord>& Records(size_t slot) const { return m_Slots[slot].Records; }
    bool IsStored(size_t slot) const { return slot < m_Slots.size() && m_Slots[slot].Stored; }

    size_t SlotCount() const { return m_Slots.size(); }
    // Empties every slot from `first` on.
    void DropFrom(size_t first);
    size_t StoredBytes() const { return m_StoredBytes; }
    void Clear();

  private:
    struct Slot {
        bool Stored = false;
        std::vector<ParticleRecord> Records;
    };

    void EvictFor(size_t incomingBytes, size_t keep);
    void Drop(size_t slot);

    std::vector<Slot> m_Slots;
    // The memory of the last array dropped, reused by the next copy: a host that changes a
    // setting on every frame (Reset, then a new slot 0) would otherwise have the system map
    // and clear fresh pages for every frame.
    std::vector<ParticleRecord> m_Spare;
    size_t m_StoredBytes = 0;
    size_t m_BudgetBytes;
};

} // namespace lumivo
