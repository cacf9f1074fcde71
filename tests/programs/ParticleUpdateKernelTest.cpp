// The update program as the CPU device runs it: bindings as byte ranges, bounds as a
// device has them, the gravity step from the constant buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "programs/ComputeProgram.h"
#include "programs/ParticleUpdate.h"
#include "programs/ProgramData.h"

namespace lumivo::programs {
namespace {

// Runs the kernel that FindComputeKernel returns for ParticleUpdate over plain byte buffers and
// checks what it reads and writes. Live records are packed by Bytes into an input view, the kernel
// runs over a range of indices, and the output is read back with RecordAt or scanned with
// IsSentinel. Output that has to stay untouched is filled beforehand with one marker byte, so a
// stray write shows. The tests vary the sizes of the bound views, so that indices fall past the
// input, the output or the constants.
constexpr uint32_t kSentinelByte = 0xA7;

ParticleRecord Live(float x) {
    ParticleRecord r{};
    r.pos = {x, 0.0f, 0.0f, 0.0f};
    r.velo = {100.0f, 50.0f, 0.0f, 0.0f};
    // Far from the end of life, so one tick takes the live branch and gravity shows in velo.y.
    r.life = {500.0f, 0.0f, 500.0f, 0.0f};
    return r;
}

std::vector<uint8_t> Bytes(const std::vector<ParticleRecord>& records) {
    std::vector<uint8_t> bytes(records.size() * sizeof(ParticleRecord));
    std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

ParticleRecord RecordAt(const std::vector<uint8_t>& bytes, size_t i) {
    ParticleRecord r;
    // Copying out avoids reading a record in place through a byte pointer. The caller must keep i
    // below the number of whole records.
    std::memcpy(&r, bytes.data() + i * sizeof(ParticleRecord), sizeof(r));
    return r;
}

// Tests the half-open range [from, to); an empty range counts as untouched.
bool IsSentinel(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (bytes[i] != kSentinelByte) return false;
    return true;
}

ComputeConstants Constants(float gravity) {
    ComputeConstants c;
    c.g_param[0] = 3;
    c.g_param[1] = 1;
    c.g_param[2] = c.g_param[3] = 0xFFFFFFFFu;
    // Gravity is the third component. The other three differ from it, so a kernel that reads the
    // wrong one gives a wrong velo.y.
    c.g_paramf = {123.0f, 456.0f, gravity, 789.0f};
    c.g_Color = {0.5f, 0.5f, 0.5f, 1.0f};
    return c;
}

TEST(ParticleUpdateKernel, Lookup) {
    EXPECT_NE(FindComputeKernel(ProgramId::ParticleUpdate), nullptr);
    EXPECT_EQ(ComputeGroupSize(ProgramId::ParticleUpdate), 128u);
    // Ids without a compute kernel, including values cast from plain integers, give null and a
    // group size of 0.
    for (ProgramId id : {ProgramId::BillboardVertex, ProgramId::BillboardGeometry, ProgramId::BillboardPixel,
                         static_cast<ProgramId>(0), static_cast<ProgramId>(99)}) {
        EXPECT_EQ(FindComputeKernel(id), nullptr);
        EXPECT_EQ(ComputeGroupSize(id), 0u);
    }
}

TEST(ParticleUpdateKernel, LastGroupWritesOnlyTheRecordsThatExist) {
    std::vector<ParticleRecord> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(Live(static_cast<float>(i)));
    const std::vector<uint8_t> in = Bytes(records);
    const ComputeConstants constants = Constants(2.0f);

    // The output view covers 100 records; the bytes after it must not change.
    std::vector<uint8_t> out(in.size() + 2 * sizeof(ParticleRecord), kSentinelByte);
    ComputeBindings b;
    b.ShaderResources[0] = {in.data(), in.size()};
    // The view is shorter than the buffer: indices 100 to 127 of the group have no record in it
    // and must be dropped.
    b.UnorderedAccess[0] = {out.data(), in.size()};
    b.Constants[0] = {reinterpret_cast<const uint8_t*>(&constants), sizeof(constants)};
    FindComputeKernel(ProgramId::ParticleUpdate)(b, 0, 128);

    for (size_t i = 0; i < records.size(); ++i) {
        const ParticleRecord expected = UpdateParticle(records[i], 2.0f);
        const ParticleRecord got = RecordAt(out, i);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(got)), 0) << i;
    }
    EXPECT_TRUE(IsSentinel(out, in.size(), out.size()));
}

TEST(ParticleUpdateKernel, RunsOnlyItsRangeOfIndices) {
    std::vector<ParticleRecord> records(6, Live(1.0f));
    const std::vector<uint8_t> in = Bytes(records);
    std::vector<uint8_t> out(in.size(), kSentinelByte);
    ComputeBindings b;
    b.ShaderResources[0] = {in.data(), in.size()};
    b.UnorderedAccess[0] = {out.data(), out.size()};
    // The end index is exclusive: records 2 and 3 are written, 0, 1, 4 and 5 are not.
    FindComputeKernel(ProgramId::ParticleUpdate)(b, 2, 4);
    const size_t stride = sizeof(ParticleRecord);
    EXPECT_TRUE(IsSentinel(out, 0, 2 * stride));
    EXPECT_FALSE(IsSentinel(out, 2 * stride, 3 * stride));
    EXPECT_FALSE(IsSentinel(out, 3 * stride, 4 * stride));
    EXPECT_TRUE(IsSentinel(out, 4 * stride, 6 * stride));
}

TEST(ParticleUpdateKernel, ReadsPastTheInputAsZeros) {
    // Two records and part of a third, which counts as absent.
    std::vector<uint8_t> in = Bytes({Live(1.0f), Live(2.0f), Live(3.0f)});
    // One missing byte is enough to make the third record absent.
    in.resize(in.size() - 1);
    // The marker fill shows that the zeros below were written by the kernel and not left over.
    std::vector<uint8_t> out(4 * sizeof(ParticleRecord), kSentinelByte);
    ComputeBindings b;
    b.ShaderResources[0] = {in.data(), in.size()};
    b.UnorderedAccess[0] = {out.data(), out.size()};
    FindComputeKernel(ProgramId::ParticleUpdate)(b, 0, 4);
    // An all-zero record respawns into an all-zero record.
    for (size_t i = 2 * sizeof(ParticleRecord); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;

    // No input bound at all: every record reads as zeros.
    std::vector<uint8_t> out2(2 * sizeof(ParticleRecord), kSentinelByte);
    ComputeBindings none;
    none.UnorderedAccess[0] = {out2.data(), out2.size()};
    FindComputeKernel(ProgramId::ParticleUpdate)(none, 0, 2);
    for (uint8_t byte : out2)
        ASSERT_EQ(byte, 0);
}

TEST(ParticleUpdateKernel, NoOutputBoundWritesNothing) {
    const std::vector<uint8_t> in = Bytes({Live(1.0f)});
    ComputeBindings b;
    b.ShaderResources[0] = {in.data(), in.size()};
    FindComputeKernel(ProgramId::ParticleUpdate)(b, 0, 128); // must not crash
    // One byte short of a record, so not even index 0 fits and no partial write may happen.
    std::vector<uint8_t> tooSmall(sizeof(ParticleRecord) - 1, kSentinelByte);
    b.UnorderedAccess[0] = {tooSmall.data(), tooSmall.size()};
    FindComputeKernel(ProgramId::ParticleUpdate)(b, 0, 128);
    EXPECT_TRUE(IsSentinel(tooSmall, 0, tooSmall.size()));
}

TEST(ParticleUpdateKernel, GravityStepComesFromTheConstantBuffer) {
    const ComputeConstants constants = Constants(7.5f);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&constants);
    struct Case {
        const char* name;
        ConstBytes binding;
        float expectedVeloY;
    };
    // The gravity step takes bytes 24 to 27 of the constants, so a 28-byte view holds it and a
    // 24-byte view does not. With it, velo.y is 50 - 7.5 = 42.5; without it, gravity counts as 0
    // and velo.y stays 50. The last case has a size but a null pointer, so the size alone must not
    // count as a binding.
    const Case cases[] = {
        {"whole buffer", {bytes, sizeof(constants)}, 42.5f},
        {"ends after the gravity step", {bytes, 28}, 42.5f},
        {"ends before the gravity step", {bytes, 24}, 50.0f},
        {"empty", {bytes, 0}, 50.0f},
        {"not bound", {nullptr, 48}, 50.0f},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> in = Bytes({Live(0.0f)});
        std::vector<uint8_t> out(in.size());
        ComputeBindings b;
        b.ShaderResources[0] = {in.data(), in.size()};
        b.UnorderedAccess[0] = {out.data(), out.size()};
        b.Constants[0] = c.binding;
        FindComputeKernel(ProgramId::ParticleUpdate)(b, 0, 1);
        EXPECT_EQ(RecordAt(out, 0).velo.y, c.expectedVeloY) << c.name;
    }
}

} // namespace
} // namespace lumivo::programs
