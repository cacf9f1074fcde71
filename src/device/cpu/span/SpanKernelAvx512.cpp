// The span kernel over the AVX-512 lane layer, sixteen pixels at a time. Compiled for AVX-512 F, BW, DQ, VL and VBMI
// here only (the rest of the library runs on any x86-64); callers ask SpanKernelFor first.
#include "device/cpu/span/SpanShader.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "device/cpu/span/LaneTags.h"

LANES_TARGET_BEGIN("avx2,avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi")
#include "device/cpu/span/LanesAvx512.h"

namespace lumivo::device::cpu {
namespace lanes::avx512 {
namespace {
#include "device/cpu/span/SpanKernel.inc"
} // namespace
} // namespace lanes::avx512

uint64_t ShadeTriangleAvx512(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                             SpanFallback fallback, void* context) {
    return lanes::avx512::ShadeTriangle(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu
LANES_TARGET_END

#else

namespace lumivo::device::cpu {

// Never called off x86 (SpanKernelFor never picks it); the portable kernel stands in.
uint64_t ShadeTriangleAvx512(const SpanTriangle& tri, const SpanTarget& target, const PixelRect& clip,
                             SpanFallback fallback, void* context) {
    return ShadeTrianglePortable(tri, target, clip, fallback, context);
}

} // namespace lumivo::device::cpu

#endif
