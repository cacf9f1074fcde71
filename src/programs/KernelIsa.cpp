// The one place that decides the kernels' instruction set.
#include "programs/KernelIsa.h"

#include <cstdio>
#include <cstdlib>

namespace lumivo::programs {

bool IsaSupported(KernelIsa isa) {
    switch (isa) {
    case KernelIsa::Portable:
        return true;
    case KernelIsa::Avx2:
#if defined(__x86_64__) || defined(__i386__)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

KernelIsa BestIsa() {
    static const KernelIsa best = IsaSupported(KernelIsa::Avx2) ? KernelIsa::Avx2 : KernelIsa::Portable;
    return best;
}

const char* IsaName(KernelIsa isa) { return isa == KernelIsa::Avx2 ? "avx2" : "portable"; }

std::optional<KernelIsa> IsaFromName(std::string_view name) {
    if (name == "portable") return KernelIsa::Portable;
    if (name == "avx2") return KernelIsa::Avx2;
    return std::nullopt;
}

namespace {

// The value as a note quotes it: short, and printable whatever the environment holds.
std::string Quoted(std::string_view value) {
    constexpr size_t kShown = 32;
    std::string shown;
    for (char c : value.substr(0, kShown))
        shown += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (value.size() > kShown) shown += "...";
    return "LUMIVO_ISA=" + shown;
}

} // namespace

KernelIsa ChooseIsa(const char* overrideValue, std::string* note) {
    note->clear();
    const KernelIsa best = BestIsa();
    if (!overrideValue || !*overrideValue || std::string_view(overrideValue) == "auto") return best;
    const std::optional<KernelIsa> named = IsaFromName(overrideValue);
    if (!named) {
        *note = "lumivo: " + Quoted(overrideValue) + " is not one of auto, portable, avx2; using " + IsaName(best);
        return best;
    }
    if (!IsaSupported(*named)) {
        *note = "lumivo: " + Quoted(overrideValue) + ": this processor does not run it; using " + IsaName(best);
        return best;
    }
    return *named;
}

KernelIsa ActiveIsa() {
    static const KernelIsa active = [] {
        std::string note;
        const KernelIsa chosen = ChooseIsa(std::getenv("LUMIVO_ISA"), &note);
        if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
        return chosen;
    }();
    return active;
}

} // namespace lumivo::programs
