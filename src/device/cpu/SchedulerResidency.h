// Keeps the task scheduler's library loaded for the rest of the process once the CPU
// device exists, so that a host may unload and reload liblumivo.so.
#pragma once

namespace lumivo::device::cpu {

// Idempotent and cheap after the first call.
void KeepSchedulerResident();

} // namespace lumivo::device::cpu
