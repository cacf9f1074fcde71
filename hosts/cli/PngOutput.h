// Frames written as PNG files: 8-bit RGB, or RGBA for a transparent layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ImageFiles.h"

namespace lumivo::cli {

// The keyword of the text chunk that holds a frame's settings fingerprint.
inline constexpr const char* kFingerprintKeyword = "lumivo-settings";

// The frame as the bytes of a PNG file: opaque RGB (a host frame's alpha is not meaningful:
// additive effects leave 0 where they draw), or with keepAlpha RGBA. Only IHDR, IDAT and
// IEND, and with a fingerprint (SettingsFingerprint) one text chunk before the pixels (kFingerprintKeyword): no
// gamma or colour-profile chunks, so the file holds the frame's bytes as they are. Throws
// RenderError naming path when libpng fails.
std::vector<uint8_t> EncodePng(const Frame& frame, bool keepAlpha, const std::string& path,
                               const std::string& fingerprint = {});

// Encodes the frame and writes it so that the file appears whole under its name or not at
// all. Throws RenderError when it cannot.
void WritePng(const std::string& path, const Frame& frame, bool keepAlpha = false, const std::string& fingerprint = {});

} // namespace lumivo::cli
