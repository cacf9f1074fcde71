// Parsing and printing exact frame rates.
#include "FrameRate.h"

#include <charconv>
#include <cmath>
#include <numeric>

namespace lumivo::cli {
namespace {

// Digits only, at least one, into a value below 10^15.
bool ParseDigits(const std::string& text, long long* value) {
    if (text.empty() || text.size() > 15) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

bool Reduced(long long num, long long den, FrameRate* rate) {
    if (num <= 0 || den <= 0) return false;
    const long long divisor = std::gcd(num, den);
    *rate = FrameRate{num / divisor, den / divisor};
    return true;
}

} // namespace

std::string FrameRate::Text() const {
    return den == 1 ? std::to_string(num) : std::to_string(num) + "/" + std::to_string(den);
}

bool ParseFrameRate(const std::string& given, FrameRate* rate) {
    const std::string text = !given.empty() && given.front() == '+' ? given.substr(1) : given;
    long long num = 0, den = 0;
    if (const size_t slash = text.find('/'); slash != std::string::npos) {
        return ParseDigits(text.substr(0, slash), &num) && ParseDigits(text.substr(slash + 1), &den) &&
               Reduced(num, den, rate);
    }
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return ParseDigits(text, &num) && Reduced(num, 1, rate);

    const std::string whole = text.substr(0, dot), fraction = text.substr(dot + 1);
    // The value times its scale is a number of all the digits: at most 15 of them, as for
    // the other forms, so that no product below can overflow.
    if (fraction.empty() || fraction.size() > 6 || whole.size() + fraction.size() > 15) return false;
    long long wholeValue = 0, fractionValue = 0;
    if (!(whole.empty() || ParseDigits(whole, &wholeValue)) || !ParseDigits(fraction, &fractionValue)) return false;
    long long scale = 1;
    for (size_t i = 0; i < fraction.size(); ++i)
        scale *= 10;
    const long long decimal = wholeValue * scale + fractionValue; // the value times scale
    // 23.976, 29.97, 59.94 ...: the rates of the 1000/1001 family, written to as many places.
    if (fractionValue != 0) {
        const long long n = std::llround(static_cast<double>(decimal) / static_cast<double>(scale) * 1.001);
        const double family = static_cast<double>(n) * 1000.0 / 1001.0;
        if (std::llround(family * static_cast<double>(scale)) == decimal) return Reduced(n * 1000, 1001, rate);
    }
    return Reduced(decimal, scale, rate);
}

} // namespace lumivo::cli
