// oneTBB's worker threads outlive every parallel call and sleep inside the scheduler's
// library. When a host unloads liblumivo.so and nothing else in the process holds that
// library, the loader would unmap it under those threads, and they crash on waking.
// Joining the workers at unload (oneTBB's blocking finalize) cannot cover every host:
// while any other thread that once rendered is still alive the scheduler refuses to
// wait, and the workers stay. So the scheduler stays mapped, with its idle workers, as
// in any host that uses oneTBB itself; liblumivo.so itself still unloads, and a reload
// finds the same scheduler.
#include "device/cpu/SchedulerResidency.h"

#include <dlfcn.h>
#include <tbb/version.h>

namespace lumivo::device::cpu {

void KeepSchedulerResident() {
    static const bool resident = [] {
        // The file that holds the scheduler's own entry point; were the scheduler linked
        // in statically, that file is liblumivo.so and it is the one kept.
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&TBB_runtime_version), &info) || !info.dli_fname) return false;
        // Already loaded: RTLD_NOLOAD only takes a reference and marks it never to unload.
        return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    (void)resident;
}

} // namespace lumivo::device::cpu
