// The byte-permute sRGB conversions of the AVX-512 lane layer against the tables: the
// encode through every float in [0, 1] (its estimate is only proven by trying them all),
// the decode for every byte in every colour channel.
#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "device/cpu/span/LaneTags.h"
#include "device/cpu/span/Srgb.h"
#include "programs/KernelIsa.h"

#if defined(__x86_64__) || defined(__i386__)

LANES_TARGET_BEGIN(LUMIVO_ISA_AVX512_TARGET)
#include "device/cpu/span/LanesAvx512.h"

namespace lumivo::device::cpu {
namespace lanes::avx512 {
namespace {
#include "device/cpu/span/SrgbLanes.inc"
} // namespace
} // namespace lanes::avx512

namespace {

using namespace lanes::avx512;

// The red channel's float bits of the first 16 pixels whose vector encoding differs
// from EncodeSrgbBits in any channel, or 0xFFFFFFFF if none. The three channels take
// the floats from 0 to 1 a third of the range apart, so that together they see all.
uint32_t FirstWrongEncoding(const SrgbTables& tables) {
    constexpr uint32_t kOne = 0x3F800000u, kThird = kOne / 3 + 1;
    for (uint32_t first = 0; first <= kThird; first += 16) {
        alignas(64) uint32_t channel[3][16], pixels[16];
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t k = 0; k < 16; ++k)
                channel[c][k] = std::min(first + k + c * kThird, kOne);
        const auto load = [&](int c) { return _mm512_load_ps(channel[c]); };
        _mm512_store_si512(pixels, EncodeSrgbByEstimate(tables, load(0), load(1), load(2)));
        for (int k = 0; k < 16; ++k) {
            const uint32_t want = EncodeSrgbBits(tables.Encode, channel[0][k]) |
                                  EncodeSrgbBits(tables.Encode, channel[1][k]) << 8 |
                                  uint32_t(EncodeSrgbBits(tables.Encode, channel[2][k])) << 16;
            if (pixels[k] != want) return channel[0][k];
        }
    }
    return 0xFFFFFFFFu;
}

TEST(SrgbLanesAvx512, EncodeIsExactForEveryFloatInTheUnitRange) {
    if (!programs::IsaSupported(programs::KernelIsa::Avx512)) GTEST_SKIP() << "no AVX-512 with VBMI on this CPU";
    const uint32_t wrong = FirstWrongEncoding(GetSrgbTables());
    EXPECT_EQ(wrong, 0xFFFFFFFFu) << "wrong in the 16 pixels whose red is " << std::bit_cast<float>(wrong)
                                  << " onwards";
}

void DecodeEveryByte(const SrgbTables& tables, float (*out)[256]) {
    for (int first = 0; first < 256; first += 16) {
        alignas(64) uint32_t pixels[16];
        for (int k = 0; k < 16; ++k) {
            // Channel c holds byte first + k turned c places, so that all three see every byte.
            const uint32_t b = uint32_t(first + k);
            pixels[k] = b | ((b + 85) & 0xFF) << 8 | ((b + 170) & 0xFF) << 16 | 0xA5000000u;
        }
        const Colours c = DecodeSrgbByPlanes(tables, _mm512_load_si512(pixels));
        alignas(64) float r[16], g[16], b[16];
        _mm512_store_ps(r, c.R);
        _mm512_store_ps(g, c.G);
        _mm512_store_ps(b, c.B);
        for (int k = 0; k < 16; ++k) {
            out[0][first + k] = r[k];
            out[1][(first + k + 85) & 0xFF] = g[k];
            out[2][(first + k + 170) & 0xFF] = b[k];
        }
    }
}

TEST(SrgbLanesAvx512, DecodeIsTheTableForEveryByteInEveryChannel) {
    if (!programs::IsaSupported(programs::KernelIsa::Avx512)) GTEST_SKIP() << "no AVX-512 with VBMI on this CPU";
    const SrgbTables& tables = GetSrgbTables();
    float decoded[3][256];
    DecodeEveryByte(tables, decoded);
    for (int c = 0; c < 3; ++c)
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(std::bit_cast<uint32_t>(decoded[c][b]), std::bit_cast<uint32_t>(tables.Decode[b]))
                << "channel " << c << ", byte " << b;
}

} // namespace
} // namespace lumivo::device::cpu
LANES_TARGET_END

#endif
