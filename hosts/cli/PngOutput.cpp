// PNG encoding through libpng, at settings measured for speed on rendered frames.
#include "PngOutput.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>

#include "Errors.h"
#include "OutputFiles.h"

namespace lumivo::cli {
namespace {

// The Up filter with run-length deflate: on 1080p frames of particles over a gradient and
// over video it writes four to seven times faster than a per-row filter choice at level 8,
// into smaller files than that, and it is the cheapest to decode (a farm's join reads
// every frame back). Under Z_RLE the level only has to be non-zero.
constexpr int kFilters = PNG_FILTER_UP;
constexpr int kStrategy = Z_RLE;
constexpr int kLevel = 1;

// What libpng's callbacks reach: the encoded bytes and the text of the error, if any.
struct EncodeState {
    std::vector<uint8_t> bytes;
    char error[128] = "unknown error";
};

// libpng reports an error by a long jump back into RunEncoder; it must not return.
void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<EncodeState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings concern chunks and options we never use; none makes the file wrong.
void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        state->bytes.insert(state->bytes.end(), data, data + size);
    } catch (...) {
        stored = false;
    }
    // Outside the handler: the jump must not skip the caught exception's destruction.
    if (!stored) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

// The one place that calls setjmp. An error jumps back here past libpng's frames and this
// one's, so nothing here may own anything with a destructor; the caller owns the structs.
bool RunEncoder(png_structp png, png_infop info, EncodeState* state, const Frame& frame, bool keepAlpha,
                png_textp fingerprint) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, state, OnWrite, OnFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.size.width), static_cast<png_uint_32>(frame.size.height), 8,
                 keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters);
    png_set_compression_strategy(png, kStrategy);
    png_set_compression_level(png, kLevel);
    if (fingerprint) png_set_text(png, info, fingerprint, 1);
    png_write_info(png, info);
    // The frame's rows go in as they are: libpng swaps blue and red and, for RGB, drops
    // the fourth byte of each pixel.
    png_set_bgr(png);
    if (!keepAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < frame.size.height; ++y) {
        // libpng copies each row before it transforms it; the frame is only read.
        png_write_row(png, const_cast<png_bytep>(frame.Pixel(0, y)));
    }
    png_write_end(png, nullptr);
    return true;
}

// Frees libpng's structs on every path out of EncodePng.
struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, &info); }
};

} // namespace

std::vector<uint8_t> EncodePng(const Frame& frame, bool keepAlpha, const std::string& path,
                               const std::string& fingerprint) {
    EncodeState state;
    WriteStructs structs;
    structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (structs.png) structs.info = png_create_info_struct(structs.png);
    if (!structs.info) throw RenderError("cannot encode " + path + ": out of memory");
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<png_charp>(kFingerprintKeyword);
    text.text = const_cast<png_charp>(fingerprint.c_str());
    text.text_length = fingerprint.size();
    if (!RunEncoder(structs.png, structs.info, &state, frame, keepAlpha, fingerprint.empty() ? nullptr : &text))
        throw RenderError("cannot encode " + path + ": " + state.error);
    return std::move(state.bytes);
}

void WritePng(const std::string& path, const Frame& frame, bool keepAlpha, const std::string& fingerprint) {
    WriteFileAtomically(path, EncodePng(frame, keepAlpha, path, fingerprint));
}

} // namespace lumivo::cli
