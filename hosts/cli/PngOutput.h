// Frames written as PNG files: 8-bit RGB, or RGBA for a transparent layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageFiles.h"

namespace lumivo::cli {

// The frame as the bytes of a PNG file: opaque RGB (a host frame's alpha is not meaningful:
// additive effects leave 0 where they draw), or with keepAlpha RGBA. Only IHDR, IDAT and
// IEND: no gamma, colour-profile or text chunks, so the file holds the frame's bytes as they
// are. Throws RenderError naming path when libpng fails.
std::vector<uint8_t> EncodePng(const Frame& frame, bool keepAlpha, const std::string& path);

// Encodes the frame and writes it so that the file appears whole under its name or not at
// all. Throws RenderError when it cannot.
void WritePng(const std::string& path, const Frame& frame, bool keepAlpha = false);

} // namespace lumivo::cli
