// The device particle state: a run of steps in one dispatch leaves both buffers, and
// which of them is current, exactly as that many single steps do, whatever the number
// of workers the device runs on.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cstring>
#include <vector>

#include "device/Device.h"
#include "effect/LumivoBase.h"
#include "simulation/ParticleSimulation.h"
#include "support/PresetParticles.h"

namespace lumivo {
namespace {

using test::PresetGravity;
using test::PresetParticles;
using test::Records;

// Checks that advancing the particles in one call gives, byte for byte, the records that single
// steps give, and that plain stepping and the worker cap do not change them. Each test puts its
// initial records into benches that own a device and a simulation, drives them by different routes
// and reads the buffers back. The comparison is of raw bytes, so a difference in the last bit of
// one float fails. Further tests replace the buffers with a different count and run a simulation
// of no records.
bool SameBytes(const Records& a, const Records& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ParticleRecord)) == 0;
}

// One simulation on its own CPU device.
struct Bench {
    // The checks are EXPECT because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor. First is taken last, once CreateBuffers has run.
    explicit Bench(const Records& initial) {
        EXPECT_EQ(device::CreateDevice(device::DeviceCreateOptions{}, &Device), 0);
        Context = Device->GetImmediateContext();
        Simulation.CreateProgram(Device.Get());
        EXPECT_EQ(Simulation.CreateConstants(Device.Get()), 0);
        EXPECT_EQ(Simulation.CreateBuffers(Device.Get(), initial.data(), static_cast<uint32_t>(initial.size())), 0);
        First = Simulation.CurrentView();
    }
    // The vector is sized from the simulation's count at the time of the call, so it still fits
    // after CreateBuffers has changed that count.
    Records Current() const {
        Records r(Simulation.Count());
        EXPECT_TRUE(Simulation.ReadBack(Device.Get(), Context, r.data()));
        return r;
    }
    Records Other() const {
        Records r(Simulation.Count());
        EXPECT_TRUE(Simulation.ReadBackOther(Device.Get(), Context, r.data()));
        return r;
    }
    // Declared before Simulation and so destroyed after it, which keeps the device reference held
    // while the simulation goes.
    device::Ref<device::Device> Device;
    device::DeviceContext* Context = nullptr;
    ParticleSimulation Simulation;
    device::ShaderResourceView* First = nullptr; // the view current at creation
};

TEST(ParticleSimulation, AdvanceLeavesBothBuffersAsSingleSteps) {
    const Records initial = PresetParticles(3); // Bubbles: grow and shrink modes
    const float gravity = PresetGravity(3);
    // Runs of different lengths one after another, so each starts from a stepped state.
    const uint64_t runs[] = {1, 2, 7, 0, 149, 150, 1000, 1};
    // Both benches live through all the runs, so the steps add up to 1, 3, 10, 10, 159, 309, 1309
    // and 1310.
    Bench fused(initial), single(initial);
    for (uint64_t n : runs) {
        EXPECT_EQ(fused.Simulation.Advance(fused.Context, gravity, n), 0);
        for (uint64_t t = 0; t < n; ++t)
            single.Simulation.Step(single.Context, gravity);
        EXPECT_TRUE(SameBytes(fused.Current(), single.Current())) << "after a run of " << n;
        EXPECT_TRUE(SameBytes(fused.Other(), single.Other())) << "after a run of " << n;
        // The benches hold separate views whose pointers cannot be compared with each other. Each
        // is compared with its own first view instead: both must be on it, or both off it.
        EXPECT_EQ(fused.Simulation.CurrentView() == fused.First, single.Simulation.CurrentView() == single.First)
            << "after a run of " << n;
    }
}

TEST(ParticleSimulation, PlainSteppingRunsTickByTick) {
    const Records initial = PresetParticles(2);
    const float gravity = PresetGravity(2);
    Bench plain(initial), single(initial);
    plain.Simulation.SetPlainStepping(true);
    plain.Simulation.Advance(plain.Context, gravity, 301);
    for (int t = 0; t < 301; ++t)
        single.Simulation.Step(single.Context, gravity);
    EXPECT_TRUE(SameBytes(plain.Current(), single.Current()));
    EXPECT_TRUE(SameBytes(plain.Other(), single.Other()));
}

TEST(ParticleSimulation, ResultsDoNotDependOnTheWorkerCount) {
    const Records initial = PresetParticles(1); // Fountain: 20000 records
    const float gravity = PresetGravity(1);
    std::vector<Records> results;
    for (size_t workers : {1, 2, 7}) {
        // Made before the bench, so device creation runs under the cap too. It ends with each
        // pass, because oneTBB applies the smallest active limit and a leftover 1 would hold the
        // later passes down.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
        Bench bench(initial);
        bench.Simulation.Advance(bench.Context, gravity, 900);
        bench.Simulation.Advance(bench.Context, gravity, 107100);
        results.push_back(bench.Current());
        results.push_back(bench.Other());
    }
    // Each pass pushes the current buffer, then the other, so i % 2 picks the same buffer of the
    // one-worker pass. Entry 5, the other buffer at 7 workers, is compared with entry 1.
    for (size_t i = 2; i < results.size(); ++i)
        EXPECT_TRUE(SameBytes(results[i], results[i % 2])) << "worker run " << i / 2;
}

TEST(ParticleSimulation, ReadBackFollowsNewBuffersOfAnotherCount) {
    const Records first = PresetParticles(2);
    const Records second = PresetParticles(1);
    // With equal counts the test would not show that reading back follows the new size.
    ASSERT_NE(first.size(), second.size());
    Bench bench(first);
    EXPECT_TRUE(SameBytes(bench.Current(), first));
    EXPECT_EQ(bench.Simulation.CreateBuffers(bench.Device.Get(), second.data(), static_cast<uint32_t>(second.size())),
              0);
    EXPECT_TRUE(SameBytes(bench.Current(), second));
    // No step has run yet, so this holds only if CreateBuffers gives the second buffer the initial
    // records as well.
    EXPECT_TRUE(SameBytes(bench.Other(), second));
}

TEST(ParticleSimulation, EmptySimulationAdvancesWithoutRecords) {
    // The count is 0 and the data pointer of an empty vector may be null; creation, advance and
    // read-back must still succeed.
    Bench bench(Records{});
    EXPECT_EQ(bench.Simulation.Advance(bench.Context, 10.0f, 12345), 0);
    EXPECT_TRUE(bench.Current().empty());
}

} // namespace
} // namespace lumivo
