// The fixture of the CPU device's compute-dispatch tests: a device with the update program
// and its constants, particle records that one tick changes, sentinels, and the update
// bound over two buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "programs/ProgramBlob.h"
#include "programs/ProgramData.h"
#include "support/CpuDeviceTestSupport.h"

namespace lumivo::device::testing {

// Compute dispatch of the update program over particle buffers.
class CpuDeviceDispatch : public ::testing::Test {
  protected:
    static constexpr float kGravity = 0.5f;

    void SetUp() override {
        m_Device = MakeDevice();
        m_Context = m_Device->GetImmediateContext();
        ASSERT_EQ(
            m_Device->CreateComputeShader(&programs::kParticleUpdateBlob, sizeof(programs::ProgramBlob), &m_Update),
            S_OK);
        ComputeConstants constants{};
        constants.g_paramf = {0.1f, 1.0f, kGravity, -500.0f};
        BufferDesc cb;
        cb.ByteWidth = sizeof constants;
        cb.BindFlags = kBindConstantBuffer;
        m_Constants = MakeBuffer(m_Device.Get(), cb, &constants);
    }

    // Live particles that move, so that one tick changes every record.
    static std::vector<ParticleRecord> MovingParticles(uint32_t count) {
        std::vector<ParticleRecord> records(count);
        for (uint32_t i = 0; i < count; ++i) {
            ParticleRecord& r = records[i];
            r.pos = {float(i), 2.0f * i, -1.0f * i, 0.0f};
            r.velo = {1.0f + i, 3.0f, 0.5f, 0.0f};
            r.life = {5000.0f, 0.0f, 5000.0f, 0.0f};
            r.particleSize = {4.0f, 4.0f, 1.0f, 0.0f};
            r.particleAlpha = {1.0f, 0, 0, 0};
        }
        return records;
    }

    static std::vector<ParticleRecord> Sentinels(uint32_t count) {
        std::vector<ParticleRecord> records(count);
        for (auto& r : records)
            std::memset(&r, 0xAB, sizeof r);
        return records;
    }

    static ViewDesc Elements(uint32_t first, uint32_t count) {
        ViewDesc d;
        d.FirstElement = first;
        d.NumElements = count;
        return d;
    }
    Ref<ShaderResourceView> Srv(Buffer* b, uint32_t first, uint32_t count) {
        const ViewDesc d = Elements(first, count);
        Ref<ShaderResourceView> v;
        EXPECT_EQ(m_Device->CreateShaderResourceView(b, &d, &v), S_OK);
        return v;
    }
    Ref<UnorderedAccessView> Uav(Buffer* b, uint32_t first, uint32_t count) {
        const ViewDesc d = Elements(first, count);
        Ref<UnorderedAccessView> v;
        EXPECT_EQ(m_Device->CreateUnorderedAccessView(b, &d, &v), S_OK);
        return v;
    }

    struct ElementRange {
        uint32_t First = 0;
        uint32_t Count = 0;
    };
    struct BoundUpdate {
        Ref<Buffer> In, Out;
        Ref<ShaderResourceView> Read;
        Ref<UnorderedAccessView> Write;
    };

    // The update's input buffer (holding input) and output buffer (as many sentinels),
    // viewed over the ranges given and bound with the program and its constants.
    BoundUpdate BindUpdate(const std::vector<ParticleRecord>& input, ElementRange read, ElementRange write) {
        const auto count = static_cast<uint32_t>(input.size());
        BoundUpdate bound;
        bound.In = MakeBuffer(m_Device.Get(), ParticleBufferDesc(count), input.data());
        bound.Out = MakeBuffer(m_Device.Get(), ParticleBufferDesc(count), Sentinels(count).data());
        bound.Read = Srv(bound.In.Get(), read.First, read.Count);
        bound.Write = Uav(bound.Out.Get(), write.First, write.Count);
        Bind(bound.Read.Get(), bound.Write.Get());
        return bound;
    }

    void Bind(ShaderResourceView* in, UnorderedAccessView* out) {
        m_Context->CSSetShader(m_Update.Get());
        m_Context->CSSetShaderResources(0, 1, &in);
        m_Context->CSSetUnorderedAccessViews(0, 1, &out);
        Buffer* cb = m_Constants.Get();
        m_Context->CSSetConstantBuffers(0, 1, &cb);
    }

    Ref<Device> m_Device;
    DeviceContext* m_Context = nullptr;
    Ref<ComputeShader> m_Update;
    Ref<Buffer> m_Constants;
};

} // namespace lumivo::device::testing
