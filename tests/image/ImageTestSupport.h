// What the image tests share: a second encoder (stb's writer) for exact texels, hand-made
// PNG headers, and the fixtures under tests/data/images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageDecoder.h"

namespace lumivo::image {

using Bytes = std::vector<uint8_t>;

// 2x2 RGBA texels: opaque red, half-clear green, clear blue, and an arbitrary one.
inline constexpr uint8_t kRgba2x2[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};

Bytes EncodePng(int width, int height, int channels, const uint8_t* pixels);
Bytes EncodeBmp(int width, int height, int channels, const uint8_t* pixels);

// A PNG that is only a signature, a header of the given size and an end chunk.
Bytes PngHeaderOnly(uint32_t width, uint32_t height);
uint32_t Crc32(const uint8_t* p, size_t n);
void PutBe32(Bytes& b, uint32_t v);

std::string FixturePath(const std::string& name);
Bytes ReadFixture(const std::string& name);
// Decodes a fixture, failing the test when it does not decode.
DecodedImage LoadFixture(const std::string& name);

} // namespace lumivo::image
