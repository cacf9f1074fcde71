// A picture file's bytes decoded to R, G, B, A with stb, dimensions bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumivo::studio {

inline constexpr int kMaxPictureSide = 8192;

bool DecodeRgba(const std::string& bytes, std::vector<uint8_t>& rgba, int& width, int& height);

} // namespace lumivo::studio
