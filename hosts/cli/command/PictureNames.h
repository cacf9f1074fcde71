// Background pictures by name: which files the still-image decoder reads, which ffmpeg
// decodes as stills, and the largest picture decoded. Names only: no image code, so that
// lumivo-farm can tell a video background from a picture without carrying a decoder.
#pragma once

#include <string>

namespace lumivo::cli {

// The largest background picture decoded: refused before anything is allocated.
inline constexpr int kMaxBackgroundSide = 16384;
inline constexpr long long kMaxBackgroundMegapixels = 64;
inline constexpr long long kMaxBackgroundPixels = kMaxBackgroundMegapixels * 1024 * 1024;

// Whether the still-image decoder reads files with this name's extension.
bool IsDecodableImageName(const std::string& path);
// Still pictures in formats our decoder does not read, which ffmpeg decodes (WebP, TIFF ...).
bool IsFfmpegPictureName(const std::string& path);

} // namespace lumivo::cli
