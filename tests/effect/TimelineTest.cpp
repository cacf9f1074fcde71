// The timeline against a reference: the state at tick k is the generated state
// advanced k times by the update rule, whatever order the seeks come in.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "effect/LumivoBase.h"
#include "effect/TimeMapping.h"
#include "programs/ParticleUpdate.h"
#include "support/PresetParticles.h"

namespace {

using lumivo::kTickSeconds;
using lumivo::LumivoBase;
using lumivo::ParticleRecord;

// Aims at the middle of a tick, because a time on a tick's edge can round into the tick before:
// 483 * kTickSeconds maps to 482. The half tick, about 0.0167 s, also leaves room to add 0.01 s
// without leaving the tick.
double TimeOfTick(int tick) { return (tick + 0.5) * kTickSeconds; }

// Uses no seeks or snapshots, so it can judge both. Particles and gravity come from the system as
// it is at the call, so call this after the settings under test are in place. With 0 ticks the
// generated state comes back unchanged.
std::vector<ParticleRecord> Reference(const LumivoBase& system, int ticks) {
    std::vector<ParticleRecord> a = lumivo::test::GeneratedParticles(system), b(a.size());
    for (int i = 0; i < ticks; ++i) {
        lumivo::UpdateParticles(a.data(), b.data(), a.size(), system.Emitter().Gravity.y);
        // The newest state is in a after each swap, and b becomes scratch for the next step.
        a.swap(b);
    }
    return a;
}

// Sizes are compared first so that memcmp never reads past the shorter vector. Comparing bits is
// stricter than comparing floats: 0.0 and -0.0 count as different.
bool SameBytes(const std::vector<ParticleRecord>& a, const std::vector<ParticleRecord>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ParticleRecord)) == 0;
}

// EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
std::vector<ParticleRecord> State(const LumivoBase& system) {
    std::vector<ParticleRecord> state;
    EXPECT_TRUE(system.ReadCurrentState(&state));
    return state;
}

class Timeline : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so step counts and stored slots don't carry over
    // from one test to the next. A failed bring-up here skips the test body.
    void SetUp() override {
        m_System.SetEffectType(2); // Jet: 600 particles, quick to step
        ASSERT_EQ(m_System.Initialize(), 0);
    }
    // Counts the updates of this one seek, replayed ones included, which reveals the state it
    // started from.
    uint64_t StepsOf(double t) {
        const uint64_t before = m_System.StepsTaken();
        m_System.SeekTo(t);
        return m_System.StepsTaken() - before;
    }
    LumivoBase m_System;
};

TEST_F(Timeline, TimesMapToTicks) {
    // A tick is slightly longer than 1/30 s, so 1.0 s hasn't quite reached tick 30.
    EXPECT_EQ(lumivo::TickOfTime(1.0), 29);
    EXPECT_EQ(lumivo::TickOfTime(10.0), 299);
    EXPECT_EQ(lumivo::TickOfTime(483 * kTickSeconds), 482);
    EXPECT_EQ(lumivo::TickOfTime(150 * kTickSeconds), 150);
    EXPECT_EQ(lumivo::TickOfTime(-0.01), 0);
    // Times beyond the int32_t range saturate instead of overflowing.
    EXPECT_EQ(lumivo::TickOfTime(1e300), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(StepsOf(0.0), 0u);
    EXPECT_EQ(StepsOf(1.0), 29u);
    // Continues from tick 29: 299 - 29 = 270 steps.
    EXPECT_EQ(StepsOf(10.0), 270u);
}

TEST_F(Timeline, SeekInTheSameTickStepsNothingButTakesItsTimeAndFade) {
    m_System.SeekTo(TimeOfTick(5));
    EXPECT_EQ(StepsOf(TimeOfTick(5) + 0.01), 0u);
    EXPECT_EQ(m_System.CurrentTime(), TimeOfTick(5) + 0.01);
    // The fade follows the time and the duration of this seek, not of the one before.
    struct Case {
        double firstDuration, first, duration, t;
    };
    // The fade is the time left divided by 0.5 s, at most 1. In the last case it drops from 1,
    // with no duration set, to (5.2 - 5.0) / 0.5 = 0.4 although the tick stays the same.
    const Case cases[] = {{1.0, 1.0, 0.0, 1.0}, {10.0, 9.78, 10.0, 9.80}, {0.3, 0.0, 0.3, 0.01}, {0.0, 5.0, 5.2, 5.0}};
    for (const Case& c : cases) {
        LumivoBase system;
        ASSERT_EQ(system.Initialize(), 0);
        system.SetDuration(c.firstDuration);
        system.SeekTo(c.first);
        system.SetDuration(c.duration);
        system.SeekTo(c.t);
        ASSERT_EQ(lumivo::TickOfTime(c.first), lumivo::TickOfTime(c.t)) << "the case must stay in one tick";
        EXPECT_EQ(system.FadeFactor(), lumivo::FadeFactorAt(c.t, c.duration)) << c.duration << " " << c.t;
        EXPECT_EQ(system.CurrentTime(), c.t);
    }
}

// A preset chosen after bring-up changes the gravity the timeline steps with: the state
// at a tick is then the one stepped with the new gravity from tick 0, whatever the seeks
// before the change, as a fresh engine given the same calls makes it.
TEST(TimelineHistory, StateNeverDependsOnWhenTheGravityChanged) {
    // The pairs cover targets ahead of and behind the change. Playing to 200 or 450 also lands on
    // multiples of 150, leaving slots stepped with the old gravity that must not be restored.
    for (int before : {100, 200, 450}) {
        for (int after : {120, 180, 300}) {
            LumivoBase played;
            played.SetEffectType(1); // Fountain, then Snow: other gravity, other count
            ASSERT_EQ(played.Initialize(), 0);
            for (int tick = 0; tick <= before; tick += 50)
                played.SeekTo(TimeOfTick(tick));
            played.SetEffectType(4);
            played.SeekTo(TimeOfTick(after));

            // Makes the same calls in the same order, so the seeks before the preset change are
            // the only difference.
            LumivoBase fresh;
            fresh.SetEffectType(1);
            ASSERT_EQ(fresh.Initialize(), 0);
            fresh.SetEffectType(4);
            fresh.SeekTo(TimeOfTick(after));
            EXPECT_TRUE(SameBytes(State(played), State(fresh))) << before << " -> " << after;
        }
    }
}

TEST_F(Timeline, AnySeekOrderGivesTheSteppedState) {
    // Mixes jumps ahead, small steps back and landings on multiples of 150. Going from 300 to 299,
    // for example, can't use the slot just stored at 300.
    const int order[] = {170, 160, 40, 300, 299, 151, 0, 7, 455, 450};
    for (int tick : order) {
        m_System.SeekTo(TimeOfTick(tick));
        EXPECT_TRUE(SameBytes(State(m_System), Reference(m_System, tick))) << "tick " << tick;
    }
}

TEST_F(Timeline, BackwardSeeksRestoreTheNewestStoredSlot) {
    m_System.SeekTo(TimeOfTick(150)); // stores slot 1
    m_System.SeekTo(TimeOfTick(170));
    // Restores tick 150 and steps 10 times; starting from tick 0 would take 160.
    EXPECT_EQ(StepsOf(TimeOfTick(160)), 10u);

    LumivoBase gap;
    gap.SetEffectType(2);
    ASSERT_EQ(gap.Initialize(), 0);
    // A slot is stored where a seek lands, not for multiples passed on the way.
    gap.SeekTo(TimeOfTick(300)); // slot 2 stored, slot 1 never visited
    gap.SeekTo(TimeOfTick(450));
    EXPECT_TRUE(gap.Snapshots().IsStored(2));
    EXPECT_FALSE(gap.Snapshots().IsStored(1));
    uint64_t before = gap.StepsTaken();
    gap.SeekTo(TimeOfTick(400));
    EXPECT_EQ(gap.StepsTaken() - before, 100u);
    before = gap.StepsTaken();
    gap.SeekTo(TimeOfTick(299));
    // Slot 2 is too late and slot 1 is empty, so the replay starts at tick 0.
    EXPECT_EQ(gap.StepsTaken() - before, 299u);
    EXPECT_TRUE(SameBytes(State(gap), Reference(gap, 299)));
}

TEST_F(Timeline, MultipleOfTheIntervalIsStoredEvenWithoutSteps) {
    m_System.SeekTo(TimeOfTick(150));
    m_System.SeekTo(TimeOfTick(155));
    EXPECT_EQ(StepsOf(TimeOfTick(150)), 0u); // restored slot 1 itself
    EXPECT_TRUE(m_System.Snapshots().IsStored(1));
}

TEST_F(Timeline, LoopingAndFadeWithDuration) {
    struct Case {
        double duration, t;
        int tick;
        float fade;
    };
    // A time equal to the duration stays on the last tick, fully faded, while 20.0 wraps to 0 and
    // 25.2 to 5.2, tick 155. A zero, negative or infinite duration means neither loop nor fade.
    const Case cases[] = {
        {10.0, 10.0, 299, 0.0f}, {10.0, 10.5, 14, 1.0f},
        {10.0, 20.0, 0, 1.0f},   {10.0, 25.2, 155, 1.0f},
        {10.0, 9.75, 292, 0.5f}, {10.0, 9.5, 284, 1.0f},
        {10.0, 3.0, 89, 1.0f},   {0.0, 1000.0, 29970, 1.0f},
        {-5.0, 7.0, 209, 1.0f},  {std::numeric_limits<double>::infinity(), 7.0, 209, 1.0f},
    };
    for (const Case& c : cases) {
        LumivoBase system;
        system.SetEffectType(0);
        ASSERT_EQ(system.Initialize(), 0);
        system.SetDuration(c.duration);
        system.SeekTo(c.t);
        EXPECT_EQ(lumivo::TickOfTime(system.CurrentTime()), c.tick) << c.duration << " " << c.t;
        EXPECT_FLOAT_EQ(system.FadeFactor(), c.fade) << c.duration << " " << c.t;
        // Leaves out only tick 29970, which would be slow to step one tick at a time.
        if (c.tick < 400) {
            EXPECT_TRUE(SameBytes(State(system), Reference(system, c.tick)));
        }
    }
}

TEST_F(Timeline, ShortDurationFadesFromItsFirstSeek) {
    m_System.SetDuration(0.3);
    m_System.SeekTo(0.01); // still tick 0, already in the fade
    // (0.3 - 0.01) / 0.5 = 0.58: a clip shorter than the half-second fade never reaches full
    // strength.
    EXPECT_FLOAT_EQ(m_System.FadeFactor(), 0.58f);
    m_System.SeekTo(0.1);
    EXPECT_FLOAT_EQ(m_System.FadeFactor(), 0.4f);
}

TEST_F(Timeline, HostileTimesNeitherHangNorMove) {
    m_System.SeekTo(TimeOfTick(20));
    const double time = m_System.CurrentTime();
    // Times that aren't finite are ignored and the current time stays, unlike finite negative
    // ones, which clamp to 0.
    for (double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        m_System.SeekTo(t);
        EXPECT_EQ(m_System.CurrentTime(), time);
    }
    m_System.SeekTo(-25.0); // behaves as 0
    EXPECT_EQ(m_System.CurrentTime(), 0.0);
    EXPECT_TRUE(SameBytes(State(m_System), Reference(m_System, 0)));
}

TEST_F(Timeline, ResetRegeneratesFromTheCurrentSettings) {
    m_System.SeekTo(TimeOfTick(200));
    EffectSettings s;
    m_System.GetSettings(&s);
    s.PositionX = 0.2f;
    m_System.SetSettings(&s);
    ASSERT_EQ(m_System.Reset(), 0);
    EXPECT_EQ(m_System.CurrentTime(), 0.0);
    // Only the slot for tick 0 remains after a reset.
    EXPECT_EQ(m_System.Snapshots().SlotCount(), 1u);
    EXPECT_TRUE(SameBytes(State(m_System), Reference(m_System, 0)));
    m_System.SeekTo(TimeOfTick(30));
    // Going backward restores slot 0, which must hold the regenerated particles, not those from
    // before the reset.
    m_System.SeekTo(TimeOfTick(10));
    EXPECT_TRUE(SameBytes(State(m_System), Reference(m_System, 10)));
}

TEST_F(Timeline, CountChangeReachesTheDeviceOnlyAtReset) {
    EffectSettings s;
    m_System.GetSettings(&s);
    s.ParticleCount = 50;
    m_System.SetSettings(&s);
    // Stores a slot and then seeks back while the new count is pending, so storing and restoring
    // must both keep to the 600 particles in use.
    m_System.SeekTo(TimeOfTick(150));
    m_System.SeekTo(TimeOfTick(20));
    EXPECT_EQ(m_System.DeviceParticleCount(), 600u);
    EXPECT_EQ(State(m_System).size(), 600u);
    ASSERT_EQ(m_System.Reset(), 0);
    EXPECT_EQ(m_System.DeviceParticleCount(), 50u);
    m_System.SeekTo(TimeOfTick(160));
    // The same backward move after the reset, now with 50 particles.
    m_System.SeekTo(TimeOfTick(3));
    EXPECT_TRUE(SameBytes(State(m_System), Reference(m_System, 3)));
}

} // namespace
