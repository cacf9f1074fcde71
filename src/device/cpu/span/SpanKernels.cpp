// The span kernel of SpanKernel.inc over each vector lane layer: AVX2 (eight pixels at a
// time) and AVX-512 F, BW, DQ, VL and VBMI (sixteen). Each is compiled for its set in a
// region of its own (the rest of the library runs on any x86-64); callers ask
// SpanKernelFor first.
#include "device/cpu/span/SpanShader.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "device/cpu/span/LaneTags.h"
#include "programs/KernelIsa.h"

LANES_TARGET_BEGIN(LUMIVO_ISA_AVX2_TARGET)
#include "device/cpu/span/LanesAvx2.h"
namespace lumivo::device::cpu::lanes::avx2 {
namespace {
#include "device/cpu/span/SpanKernel.inc"
} // namespace
} // namespace lumivo::device::cpu::lanes::avx2

uint64_t lumivo::device::cpu::ShadeTriangleAvx2(const SpanTriangle& tri, const SpanTarget& target,
                                                const PixelRect& clip, SpanFallback fallback, void* context) {
    return lanes::avx2::ShadeTriangle(tri, target, clip, fallback, context);
}
LANES_TARGET_END

LANES_TARGET_BEGIN(LUMIVO_ISA_AVX512_TARGET)
#include "device/cpu/span/LanesAvx512.h"
namespace lumivo::device::cpu::lanes::avx512 {
namespace {
#include "device/cpu/span/SpanKernel.inc"
} // namespace
} // namespace lumivo::device::cpu::lanes::avx512

uint64_t lumivo::device::cpu::ShadeTriangleAvx512(const SpanTriangle& tri, const SpanTarget& target,
                                                  const PixelRect& clip, SpanFallback fallback, void* context) {
    return lanes::avx512::ShadeTriangle(tri, target, clip, fallback, context);
}
LANES_TARGET_END

#else

namespace lumivo::device::cpu {

// Never called off x86 (SpanKernelFor never picks them); the portable kernel stands in.
uint64_t ShadeTriangleAvx2(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                           SpanFallback fallback, void* context) {
    return ShadeTrianglePortable(tri, target, clip, fallback, context);
}
uint64_t ShadeTriangleAvx512(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                             SpanFallback fallback, void* context) {
    return ShadeTrianglePortable(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu

#endif
