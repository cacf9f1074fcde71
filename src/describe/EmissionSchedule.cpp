/*
 * Turns a piecewise-linear birth rate into a running count of births, and back again. The
 * constructor tabulates the integral at each knot; Integral and Inverse then solve one quadratic
 * segment in opposite directions. IndexAt and TimeAt wrap them, adding whole cycles when there is
 * a loop. Nothing changes after construction.
 */
#include "describe/EmissionSchedule.h"

#include <cmath>
#include <limits>

namespace lumivo::describe {

EmissionSchedule::EmissionSchedule(const std::vector<std::pair<double, double>>& rate, double loopDuration) {
    // A knot at 0 holds the first rate from the start.
    m_Times.push_back(0.0);
    // The list must hold at least one key, as front() is undefined on an empty vector.
    m_Rates.push_back(rate.front().second);
    for (const auto& [t, r] : rate) {
        if (t <= 0.0) {
            // Keys at or before 0 fold into the first knot, the last of them winning.
            m_Rates.back() = r;
            continue;
        }
        m_Times.push_back(t);
        m_Rates.push_back(r);
    }
    m_Cumulative.push_back(0.0);
    for (size_t i = 1; i < m_Times.size(); ++i)
        m_Cumulative.push_back(m_Cumulative.back() +
                               0.5 * (m_Rates[i - 1] + m_Rates[i]) * (m_Times[i] - m_Times[i - 1]));
    for (double r : m_Rates)
        m_Total += r;
    if (loopDuration > 0.0) {
        m_Loop = loopDuration;
        m_CycleIntegral = Integral(loopDuration);
        // An integral of 2.4 gives 2 births per cycle; IndexAt and TimeAt rescale by 2 / 2.4 so
        // that each cycle advances by a whole number.
        m_PerCycle = static_cast<int64_t>(std::llround(m_CycleIntegral));
    }
}

double EmissionSchedule::Integral(double t) const {
    size_t i = 0;
    while (i + 1 < m_Times.size() && m_Times[i + 1] <= t)
        ++i;
    const double s = t - m_Times[i];
    // The last rate holds for good after the last knot.
    if (i + 1 == m_Times.size()) return m_Cumulative[i] + m_Rates[i] * s;
    const double slope = (m_Rates[i + 1] - m_Rates[i]) / (m_Times[i + 1] - m_Times[i]);
    return m_Cumulative[i] + m_Rates[i] * s + 0.5 * slope * s * s;
}

double EmissionSchedule::Inverse(double y) const {
    size_t i = 0;
    while (i + 1 < m_Times.size() && m_Cumulative[i + 1] <= y)
        ++i;
    // Past a stretch where R stays flat, i is the knot after it.
    const double left = y - m_Cumulative[i];
    const double a = m_Rates[i];
    if (i + 1 == m_Times.size()) return a > 0.0 ? m_Times[i] + left / a : std::numeric_limits<double>::infinity();
    const double slope = (m_Rates[i + 1] - m_Rates[i]) / (m_Times[i + 1] - m_Times[i]);
    // a s + slope s^2 / 2 = left, in the form that stays exact as slope goes to 0.
    const double root = std::sqrt(std::max(0.0, a * a + 2.0 * slope * left));
    const double denominator = a + root;
    // With knots (0, 0) and (2, 10), y = 2.5 gives slope 5, root 5 and s = 5 / 5 = 1.
    const double s = denominator > 0.0 ? 2.0 * left / denominator : 0.0;
    return m_Times[i] + std::min(s, m_Times[i + 1] - m_Times[i]);
}

double EmissionSchedule::IndexAt(double t) const {
    if (m_Loop <= 0.0) return t > 0.0 ? Integral(t) : 0.0;
    if (m_PerCycle == 0) return 0.0;
    // Floor, unlike truncation, keeps negative times in order: with a loop of 2, t = -0.5 is 1.5
    // into cycle -1.
    const double cycle = std::floor(t / m_Loop);
    const double within = std::min(std::max(t - cycle * m_Loop, 0.0), m_Loop);
    return cycle * double(m_PerCycle) + Integral(within) * double(m_PerCycle) / m_CycleIntegral;
}

double EmissionSchedule::TimeAt(double x) const {
    if (m_Loop <= 0.0) return Inverse(std::max(x, 0.0));
    if (m_PerCycle == 0) return std::numeric_limits<double>::infinity();
    const double cycle = std::floor(x / double(m_PerCycle));
    const double within = x - cycle * double(m_PerCycle);
    return cycle * m_Loop + Inverse(within * m_CycleIntegral / double(m_PerCycle));
}

} // namespace lumivo::describe
