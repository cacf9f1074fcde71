// Program blobs: the compiled form in which the engine carries its programs. On
// the CPU backend a blob names a native kernel; a GPU backend would carry its own
// bytecode under the same identities.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumivo::programs {

enum class ProgramKind : uint32_t { Compute = 1, Vertex = 2, Geometry = 3, Pixel = 4 };

enum class ProgramId : uint32_t {
    ParticleUpdate = 1,
    BillboardVertex = 2,
    BillboardGeometry = 3,
    BillboardPixel = 4,
    ParticleAdvance = 5, // many update steps in one dispatch
    DescribedVertex = 6, // the sprites of a described effect
    DescribedGeometry = 7,
};

struct ProgramBlob {
    uint32_t Magic;
    ProgramKind Kind;
    ProgramId Id;
    uint32_t Version;
};

inline constexpr uint32_t kProgramMagic = 0x50564D4C; // "LMVP"
inline constexpr uint32_t kProgramVersion = 1;

inline constexpr ProgramBlob kParticleUpdateBlob{kProgramMagic, ProgramKind::Compute, ProgramId::ParticleUpdate,
                                                 kProgramVersion};
inline constexpr ProgramBlob kParticleAdvanceBlob{kProgramMagic, ProgramKind::Compute, ProgramId::ParticleAdvance,
                                                  kProgramVersion};
inline constexpr ProgramBlob kBillboardVertexBlob{kProgramMagic, ProgramKind::Vertex, ProgramId::BillboardVertex,
                                                  kProgramVersion};
inline constexpr ProgramBlob kBillboardGeometryBlob{kProgramMagic, ProgramKind::Geometry, ProgramId::BillboardGeometry,
                                                    kProgramVersion};
inline constexpr ProgramBlob kBillboardPixelBlob{kProgramMagic, ProgramKind::Pixel, ProgramId::BillboardPixel,
                                                 kProgramVersion};
inline constexpr ProgramBlob kDescribedVertexBlob{kProgramMagic, ProgramKind::Vertex, ProgramId::DescribedVertex,
                                                  kProgramVersion};
inline constexpr ProgramBlob kDescribedGeometryBlob{kProgramMagic, ProgramKind::Geometry, ProgramId::DescribedGeometry,
                                                    kProgramVersion};

// Checks a blob handed to a create call: size, magic, version and kind. Returns false
// for anything else, so a backend refuses what it cannot run.
inline bool ReadProgramBlob(const void* blob, size_t size, ProgramKind kind, ProgramId* id) {
    if (!blob || size != sizeof(ProgramBlob)) return false;
    const auto* b = static_cast<const ProgramBlob*>(blob);
    if (b->Magic != kProgramMagic || b->Version != kProgramVersion || b->Kind != kind) return false;
    if (b->Id < ProgramId::ParticleUpdate || b->Id > ProgramId::DescribedGeometry) return false;
    *id = b->Id;
    return true;
}

} // namespace lumivo::programs
