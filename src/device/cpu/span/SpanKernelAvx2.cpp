// The span kernel over the AVX2 lane layer, eight pixels at a time. Compiled for AVX2
// here only (the rest of the library runs on any x86-64); callers ask SpanKernelFor first.
#include "device/cpu/span/SpanShader.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "device/cpu/span/LaneTags.h"

LANES_TARGET_BEGIN("avx2")
#include "device/cpu/span/LanesAvx2.h"

namespace lumivo::device::cpu {
namespace lanes::avx2 {
namespace {
#include "device/cpu/span/SpanKernel.inc"
} // namespace
} // namespace lanes::avx2

uint64_t ShadeTriangleAvx2(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                           SpanFallback fallback, void* context) {
    return lanes::avx2::ShadeTriangle(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu
LANES_TARGET_END

#else

namespace lumivo::device::cpu {

// Never called without AVX2 (SpanKernelFor never picks it off x86); the portable kernel stands in.
uint64_t ShadeTriangleAvx2(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                           SpanFallback fallback, void* context) {
    return ShadeTrianglePortable(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu

#endif
