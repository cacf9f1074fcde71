// When an emitter's continuous births happen. The rate (births per second, linear
// between keys) has an integral R(t); birth g happens where the index function X(t)
// reaches g + 0.5, so births lie at exact times between frames, evenly in R.
// Without a loop X = R from t = 0. With a seamless loop of duration D the schedule
// repeats: M = round(R(D)) births per cycle, X(t) = L M + R(t - L D) M / R(D) for the
// cycle L = floor(t / D), and birth g (of any sign) is the (g mod M)-th of its cycle.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace lumivo::describe {

class EmissionSchedule {
  public:
    // rate: keys (time, births per second), times increasing; loopDuration 0: no loop.
    EmissionSchedule(const std::vector<std::pair<double, double>>& rate, double loopDuration);

    // X(t); t may be negative only with a loop (without one, X is 0 before t = 0).
    double IndexAt(double t) const;
    // The time where X reaches x: the inverse of IndexAt (x >= 0 without a loop).
    double TimeAt(double x) const;
    bool Loops() const { return m_Loop > 0.0; }
    // Births per cycle (M) of a loop; 0 without one.
    int64_t PerCycle() const { return m_PerCycle; }
    bool Emits() const { return m_Loop > 0.0 ? m_PerCycle > 0 : m_Total > 0.0; }

  private:
    double Integral(double t) const; // R(t), t >= 0
    double Inverse(double y) const;  // R^-1(y), y >= 0

    std::vector<double> m_Times, m_Rates, m_Cumulative; // knots, rates there, R there
    double m_Total = 0.0;                               // without a loop: whether any rate is positive
    double m_Loop = 0.0;
    double m_CycleIntegral = 0.0; // R(D)
    int64_t m_PerCycle = 0;
};

} // namespace lumivo::describe
