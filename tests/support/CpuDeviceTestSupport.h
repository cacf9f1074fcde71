// Shared helpers of the CPU device tests: a device, and buffers of particle records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/Device.h"
#include "programs/ProgramData.h"

namespace lumivo::device::testing {

// Makes default devices and buffers for the tests and brings buffer contents back to the CPU.
// ReadRecords builds on ReadBack, which copies into a staging buffer from MakeBuffer and maps that
// through the immediate context. A failed creation is recorded as a test failure, and the
// reference is returned all the same.
inline Ref<Device> MakeDevice() {
    Ref<Device> device;
    EXPECT_EQ(CreateDevice(DeviceCreateOptions{}, &device), S_OK);
    return device;
}

inline BufferDesc ParticleBufferDesc(uint32_t count) {
    BufferDesc d;
    d.ByteWidth = count * sizeof(ParticleRecord);
    d.Usage = Usage::Default;
    d.BindFlags = kBindShaderResource | kBindUnorderedAccess;
    d.MiscFlags = kMiscBufferStructured;
    d.StructureByteStride = sizeof(ParticleRecord);
    return d;
}

inline BufferDesc StagingDesc(uint32_t bytes, uint32_t cpu = kCpuAccessRead | kCpuAccessWrite) {
    BufferDesc d;
    d.ByteWidth = bytes;
    d.Usage = Usage::Staging;
    d.CPUAccessFlags = cpu;
    return d;
}

inline Ref<Buffer> MakeBuffer(Device* device, const BufferDesc& desc, const void* data = nullptr) {
    SubresourceData initial;
    initial.pSysMem = data;
    Ref<Buffer> buffer;
    // Without data the call gets a null pointer, not a SubresourceData whose pSysMem is null.
    EXPECT_EQ(device->CreateBuffer(desc, data ? &initial : nullptr, &buffer), S_OK);
    return buffer;
}

// Copies a buffer into a new staging buffer and returns its bytes.
inline std::vector<uint8_t> ReadBack(Device* device, Buffer* buffer) {
    const uint32_t bytes = buffer->GetDesc().ByteWidth;
    Ref<Buffer> staging = MakeBuffer(device, StagingDesc(bytes, kCpuAccessRead));
    DeviceContext* context = device->GetImmediateContext();
    context->CopyResource(staging.Get(), buffer);
    MappedSubresource mapped;
    std::vector<uint8_t> out;
    // If mapping fails the result stays empty, and ReadRecords then returns no records.
    if (context->Map(staging.Get(), 0, MapType::Read, 0, &mapped) == S_OK) {
        const auto* p = static_cast<const uint8_t*>(mapped.pData);
        // The bytes are copied out before Unmap, since the mapped pointer is not to be used after
        // it.
        out.assign(p, p + bytes);
        context->Unmap(staging.Get(), 0);
    }
    return out;
}

inline std::vector<ParticleRecord> ReadRecords(Device* device, Buffer* buffer) {
    const std::vector<uint8_t> bytes = ReadBack(device, buffer);
    std::vector<ParticleRecord> records(bytes.size() / sizeof(ParticleRecord));
    // An empty vector may have a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(records.data(), bytes.data(), bytes.size());
    return records;
}

inline bool SameBytes(const ParticleRecord& a, const ParticleRecord& b) {
    // Compares bits, not values: 0.0f and -0.0f differ, while NaNs with the same bits match.
    return std::memcmp(&a, &b, sizeof(ParticleRecord)) == 0;
}

} // namespace lumivo::device::testing
