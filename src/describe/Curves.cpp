/*
 * Finds the segment that holds u, then blends its two keys by the share Segment reports. A curve
 * needs at least one key.
 */
#include "describe/Curves.h"

namespace lumivo::describe {
namespace {

// The key at or before u and the share of the way to the next; keys are not decreasing.
template <class Keys> size_t Segment(const Keys& keys, float u, float* share) {
    *share = 0.0f;
    // Written negated so that a NaN u lands on the first key.
    if (keys.size() == 1 || !(u > keys.front().first)) return 0;
    if (!(u < keys.back().first)) return keys.size() - 1;
    size_t i = 0;
    // Where keys coincide the later wins: with 0, 0.5, 0.5, 1, u = 0.5 gives index 2.
    while (i + 2 < keys.size() && !(u < keys[i + 1].first))
        ++i;
    const float width = keys[i + 1].first - keys[i].first;
    *share = width > 0.0f ? (u - keys[i].first) / width : 1.0f;
    return i;
}

float Lerp(float a, float b, float s) { return a + (b - a) * s; }

} // namespace

float CurveAt(const Curve& curve, float u) {
    float s;
    const size_t i = Segment(curve.Keys, u, &s);
    // Share 0 may mean the last key, which has no next one to read.
    if (s == 0.0f) return curve.Keys[i].second;
    return Lerp(curve.Keys[i].second, curve.Keys[i + 1].second, s);
}

Rgb CurveAt(const ColorCurve& curve, float u) {
    float s;
    const size_t i = Segment(curve.Keys, u, &s);
    if (s == 0.0f) return curve.Keys[i].second;
    const Rgb& a = curve.Keys[i].second;
    const Rgb& b = curve.Keys[i + 1].second;
    return {Lerp(a[0], b[0], s), Lerp(a[1], b[1], s), Lerp(a[2], b[2], s)};
}

} // namespace lumivo::describe
