// The one place that decides the kernels' instruction set.
#include "programs/KernelIsa.h"

#include <cstdio>
#include <cstdlib>

namespace lumivo::programs {

// The processor check takes each feature's name as a literal.
#define LUMIVO_CPU_HAS(feature) __builtin_cpu_supports(#feature)

bool IsaSupported(KernelIsa isa) {
#if defined(__x86_64__) || defined(__i386__)
    switch (isa) {
    case KernelIsa::Portable:
        return true;
    case KernelIsa::Avx2:
        return LUMIVO_ISA_AVX2_FEATURES(LUMIVO_CPU_HAS, &&);
    case KernelIsa::Avx512:
        // Expands to one processor check per listed feature, joined by &&, so a processor that
        // lacks just avx512vbmi is refused the whole set.
        return LUMIVO_ISA_AVX512_FEATURES(LUMIVO_CPU_HAS, &&);
    }
    // Reached only by a value outside the enumerators, which counts as unsupported.
    return false;
#else
    return isa == KernelIsa::Portable;
#endif
}

#undef LUMIVO_CPU_HAS

KernelIsa BestIsa() {
    // Tried from the widest set down; the static keeps the answer, so later calls repeat no
    // checks.
    static const KernelIsa best = IsaSupported(KernelIsa::Avx512) ? KernelIsa::Avx512
                                  : IsaSupported(KernelIsa::Avx2) ? KernelIsa::Avx2
                                                                  : KernelIsa::Portable;
    return best;
}

namespace {

struct NamedIsa {
    KernelIsa Isa;
    const char* Name;
};
constexpr NamedIsa kNames[] = {
    {KernelIsa::Portable, "portable"}, {KernelIsa::Avx2, "avx2"}, {KernelIsa::Avx512, "avx512"}};

} // namespace

const char* IsaName(KernelIsa isa) {
    for (const NamedIsa& n : kNames)
        if (n.Isa == isa) return n.Name;
    return "portable";
}

std::optional<KernelIsa> IsaFromName(std::string_view name) {
    for (const NamedIsa& n : kNames)
        if (name == n.Name) return n.Isa;
    return std::nullopt;
}

namespace {

// The value as a note quotes it: short, and printable whatever the environment holds.
std::string Quoted(std::string_view value) {
    constexpr size_t kShown = 32;
    std::string shown;
    // Where char is signed, a byte from 0x80 up is negative and fails the first bound; where it is
    // unsigned, it fails the second. Either way it shows as '?'. A 40-character value shows 32
    // characters and then "...".
    for (char c : value.substr(0, kShown))
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (value.size() > kShown) shown += "...";
    return "LUMIVO_ISA=" + shown;
}

} // namespace

KernelIsa ChooseIsa(const char* overrideValue, std::string* note) {
    note->clear();
    const KernelIsa best = BestIsa();
    // Null is tested first because a string_view must not be built from a null pointer.
    if (!overrideValue || !*overrideValue || std::string_view(overrideValue) == "auto") return best;
    const std::optional<KernelIsa> named = IsaFromName(overrideValue);
    if (!named) {
        std::string names = "auto";
        for (const NamedIsa& n : kNames)
            names += std::string(", ") + n.Name;
        *note = "lumivo: " + Quoted(overrideValue) + " is not one of " + names + "; using " + IsaName(best);
        return best;
    }
    // Portable always passes here, so only a vector set can be turned down.
    if (!IsaSupported(*named)) {
        *note = "lumivo: " + Quoted(overrideValue) + ": this processor does not run it; using " + IsaName(best);
        return best;
    }
    return *named;
}

KernelIsa ActiveIsa() {
    // The environment is read once, when the static is initialised: changing LUMIVO_ISA later has
    // no effect, and the note is printed at most once per process.
    static const KernelIsa active = [] {
        std::string note;
        const KernelIsa chosen = ChooseIsa(std::getenv("LUMIVO_ISA"), &note);
        if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
        return chosen;
    }();
    return active;
}

} // namespace lumivo::programs
