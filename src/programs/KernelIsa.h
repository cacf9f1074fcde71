// Which instruction set the kernels with vector forms run in: the fused particle advance
// and the span shader both ask here, so one choice (and one override) covers them all.
// The environment variable LUMIVO_ISA picks a set by name ("portable", "avx2", "avx512");
// unset, empty or "auto" takes the fastest this machine runs. An unknown or unavailable
// name gets one line on standard error and the automatic choice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumivo::programs {

// Avx512 is AVX-512 F, BW, DQ, VL and VBMI; a kernel with no AVX-512 form runs its AVX2 one there.
enum class KernelIsa { Portable, Avx2, Avx512 };

// The processor features of each vector set, listed once: the processor check (IsaSupported)
// and the target attributes the kernels of each set compile with are both made from these
// lists. A list takes F, applied to each feature, and AND, put between two.
// clang-format off
#define LUMIVO_ISA_AVX2_FEATURES(F, AND) F(avx2)
#define LUMIVO_ISA_AVX512_FEATURES(F, AND) \
    F(avx2) AND F(avx512f) AND F(avx512bw) AND F(avx512dq) AND F(avx512vl) AND F(avx512vbmi)
// clang-format on

// A list as a target string ("avx2,avx512f,..."), for target attributes and pragmas.
#define LUMIVO_ISA_FEATURE_NAME(feature) #feature
#define LUMIVO_ISA_FEATURE_COMMA ","
#define LUMIVO_ISA_TARGET_STRING(features) features(LUMIVO_ISA_FEATURE_NAME, LUMIVO_ISA_FEATURE_COMMA)
#define LUMIVO_ISA_AVX2_TARGET LUMIVO_ISA_TARGET_STRING(LUMIVO_ISA_AVX2_FEATURES)
#define LUMIVO_ISA_AVX512_TARGET LUMIVO_ISA_TARGET_STRING(LUMIVO_ISA_AVX512_FEATURES)

// Whether this build and this processor run the set. Portable runs everywhere.
bool IsaSupported(KernelIsa isa);
// The fastest set this machine runs.
KernelIsa BestIsa();
// The set the kernels use: the override if it names a supported set, else BestIsa().
// Decided once per process, at the first call.
KernelIsa ActiveIsa();

const char* IsaName(KernelIsa isa);
std::optional<KernelIsa> IsaFromName(std::string_view name);

// The choice ActiveIsa makes for an override value (null: unset). A note for standard
// error goes to *note when the value cannot be honoured, else *note is left empty.
KernelIsa ChooseIsa(const char* overrideValue, std::string* note);

} // namespace lumivo::programs
