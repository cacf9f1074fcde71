// The kernels' instruction-set choice: what each override value gives, and that the
// process's choice follows the environment it was started with (the portable run of
// the frame tests relies on that).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "programs/KernelIsa.h"

namespace lumivo::programs {
namespace {

// Expectations are derived from what this machine supports, so the test holds on any of them.
// Names match exactly: upper case or a trailing space falls back to the best set with a note. A
// known but unsupported name does the same.
TEST(KernelIsa, OverrideValuesChooseOrFallBackWithOneNote) {
    const bool avx2 = IsaSupported(KernelIsa::Avx2), avx512 = IsaSupported(KernelIsa::Avx512);
    const KernelIsa best = avx512 ? KernelIsa::Avx512 : avx2 ? KernelIsa::Avx2 : KernelIsa::Portable;
    EXPECT_EQ(BestIsa(), best);
    EXPECT_TRUE(IsaSupported(KernelIsa::Portable));
    const struct {
        const char* Value;
        KernelIsa Expected;
        bool Note;
    } cases[] = {
        {nullptr, best, false},
        {"", best, false},
        {"auto", best, false},
        {"portable", KernelIsa::Portable, false},
        {"avx2", avx2 ? KernelIsa::Avx2 : best, !avx2},
        {"AVX2", best, true},
        {"avx512", avx512 ? KernelIsa::Avx512 : best, !avx512},
        {"avx512f", best, true},
        {"portable ", best, true},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that a choice without a note must clear the string, not just leave
        // it alone.
        std::string note = "stale";
        EXPECT_EQ(ChooseIsa(c.Value, &note), c.Expected) << (c.Value ? c.Value : "(unset)");
        EXPECT_EQ(!note.empty(), c.Note) << note;
        EXPECT_EQ(note.find('\n'), std::string::npos);
    }
}

// An escape byte and 5000 more characters: the note must shorten the value and replace what a
// terminal would act on.
TEST(KernelIsa, NotesQuoteHostileValuesShortAndPrintable) {
    const std::string hostile = "\x1b[2J" + std::string(5000, 'x');
    std::string note;
    ChooseIsa(hostile.c_str(), &note);
    EXPECT_LT(note.size(), 120u);
    for (char c : note)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
}

// Reads the same variable as the process's choice does, so it holds under whatever value the run
// was started with. The name round trip needs no support for the set itself.
TEST(KernelIsa, ActiveChoiceFollowsTheEnvironment) {
    std::string note;
    EXPECT_EQ(ActiveIsa(), ChooseIsa(std::getenv("LUMIVO_ISA"), &note));
    for (KernelIsa isa : {KernelIsa::Portable, KernelIsa::Avx2, KernelIsa::Avx512})
        EXPECT_EQ(IsaFromName(IsaName(isa)), isa);
}

} // namespace
} // namespace lumivo::programs
