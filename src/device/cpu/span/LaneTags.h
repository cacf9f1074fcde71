// What every lane layer shares: the tags that pick an overload by lane type, as
// Highway's d arguments do (Set(df, 1.0f), Zero(di)), and the inlining every lane
// operation asks for.
#pragma once

// A called operation would pass its vectors through memory: every one is inlined.
#define LANES_INLINE inline __attribute__((always_inline))

// A region of code compiled for an instruction set (a target string, KernelIsa.h's), where a
// lane layer for it is included: every function defined in it, lambdas included, takes
// the set, and the warnings a layer turns off stay off in it only. Standard headers go
// before it.
#define LANES_PRAGMA(...) _Pragma(#__VA_ARGS__)
#if defined(__clang__)
#define LANES_TARGET_BEGIN(isa)                                                                                        \
    LANES_PRAGMA(clang diagnostic push)                                                                                \
    LANES_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define LANES_TARGET_END LANES_PRAGMA(clang attribute pop) LANES_PRAGMA(clang diagnostic pop)
#else
#define LANES_TARGET_BEGIN(isa)                                                                                        \
    LANES_PRAGMA(GCC diagnostic push) LANES_PRAGMA(GCC push_options) LANES_PRAGMA(GCC target(isa))
#define LANES_TARGET_END LANES_PRAGMA(GCC pop_options) LANES_PRAGMA(GCC diagnostic pop)
#endif

namespace lumivo::device::cpu::lanes {

struct DF {}; // float lanes
struct DI {}; // 32-bit integer lanes
inline constexpr DF df;
inline constexpr DI di;

} // namespace lumivo::device::cpu::lanes
