// The settings fingerprint in a PNG file's text chunk (PngOutput writes it), read by
// walking the file's chunks up to the pixels: no decoding.
#pragma once

#include <string>

namespace lumivo::cli {

// The fingerprint a PNG file carries; empty when it carries none or cannot be read.
std::string ReadPngFingerprint(const std::string& path);

} // namespace lumivo::cli
