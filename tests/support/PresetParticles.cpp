// The shared particle records of the tests.
#include "support/PresetParticles.h"

#include <cstring>

#include "particles/ParticleGenerator.h"

namespace lumivo::test {

// Generates starting records from an effect system's emitter, canvas and batch size, locates the
// first mismatch between two sets, and lists the instruction sets to test. The preset helpers each
// set up a new LumivoBase, so a preset's records and gravity come from the same settings.
Records GeneratedParticles(const LumivoBase& system) {
    Records records(static_cast<size_t>(system.ParticleCount()));
    GenerateParticles(system.Emitter(), system.CanvasWidth(), system.CanvasHeight(), system.BatchSize(), records.data(),
                      static_cast<uint32_t>(records.size()));
    return records;
}

Records PresetParticles(int32_t preset) {
    LumivoBase system;
    system.SetEffectType(preset);
    return GeneratedParticles(system);
}

float PresetGravity(int32_t preset) {
    LumivoBase system;
    system.SetEffectType(preset);
    return system.Emitter().Gravity.y;
}

long FirstDifference(const Records& a, const Records& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(ParticleRecord)) != 0) return static_cast<long>(i);
    return -1;
}

std::vector<programs::KernelIsa> IsasOfThisMachine() {
    std::vector<programs::KernelIsa> isas{programs::KernelIsa::Portable};
    // Portable is listed first without a check, so the list is never empty and holds one entry
    // where AVX2 is not supported.
    if (programs::IsaSupported(programs::KernelIsa::Avx2)) isas.push_back(programs::KernelIsa::Avx2);
    return isas;
}

} // namespace lumivo::test
