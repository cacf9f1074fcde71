// TGA: colour-mapped, true-colour and grey pictures, stored or run-length encoded, in
// any of the four corner orders; 8-, 15-, 16-, 24- and 32-bit pixels. Our own code:
// the format is small, and every read is checked against the end of the data, so a
// cut-off file is refused instead of decoded as zeros.
#include <algorithm>
#include <array>
#include <vector>

#include "image/FormatDecoders.h"

namespace lumivo::image {
namespace {

constexpr size_t kHeaderBytes = 18;

struct TgaHeader {
    uint8_t IdLength, MapType, ImageType;
    uint16_t MapFirst, MapLength;
    uint8_t MapEntryBits;
    uint16_t Width, Height;
    uint8_t PixelBits, Descriptor;

    explicit TgaHeader(const uint8_t* b)
        : IdLength(b[0]), MapType(b[1]), ImageType(b[2]), MapFirst(ReadLe16(b + 3)), MapLength(ReadLe16(b + 5)),
          MapEntryBits(b[7]), Width(ReadLe16(b + 12)), Height(ReadLe16(b + 14)), PixelBits(b[16]), Descriptor(b[17]) {}
    uint8_t Kind() const { return ImageType & 7; } // 1 colour-mapped, 2 true colour, 3 grey
    bool RunLength() const { return ImageType & 8; }
    unsigned AlphaBits() const { return Descriptor & 0x0F; }
};

bool ColourDepth(unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

bool Plausible(const TgaHeader& h) {
    if (h.MapType > 1 || (h.Descriptor & 0xC0) != 0) return false;
    if (h.ImageType != 1 && h.ImageType != 2 && h.ImageType != 3 && h.ImageType != 9 && h.ImageType != 10 &&
        h.ImageType != 11)
        return false;
    if (h.MapType == 1 && !ColourDepth(h.MapEntryBits)) return false;
    switch (h.Kind()) {
    case 1:
        return h.MapType == 1 && (h.PixelBits == 8 || h.PixelBits == 16);
    case 2:
        return ColourDepth(h.PixelBits);
    default:
        return h.PixelBits == 8 || h.PixelBits == 16;
    }
}

// One stored value (a colour-map entry or a pixel) to RGBA.
void ToRgba(const uint8_t* p, unsigned bits, bool grey, bool alpha16, uint8_t* out) {
    if (grey) {
        out[0] = out[1] = out[2] = p[0];
        out[3] = bits == 16 ? p[1] : 255;
        return;
    }
    if (bits <= 16) {
        const unsigned v = ReadLe16(p);
        const auto five = [](unsigned c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
        out[0] = five((v >> 10) & 31), out[1] = five((v >> 5) & 31), out[2] = five(v & 31);
        out[3] = alpha16 && !(v & 0x8000) ? 0 : 255;
        return;
    }
    out[0] = p[2], out[1] = p[1], out[2] = p[0];
    out[3] = bits == 32 ? p[3] : 255;
}

ImageStatus Truncated() { return Refuse(ImageFault::Truncated, "truncated TGA"); }

} // namespace

bool LooksLikeTga(const uint8_t* bytes, size_t size) { return size >= kHeaderBytes && Plausible(TgaHeader(bytes)); }

ImageStatus DecodeTga(const uint8_t* bytes, size_t size, DecodedImage* out) {
    if (size < kHeaderBytes) return Truncated();
    const TgaHeader h(bytes);
    if (!Plausible(h)) return Refuse(ImageFault::NotAnImage, "not an image");
    if (ImageStatus status = CheckDimensions("TGA", h.Width, h.Height); !status.Ok()) return status;

    size_t pos = kHeaderBytes + h.IdLength;
    const bool mapped = h.Kind() == 1;
    const bool grey = h.Kind() == 3;
    // 16-bit colour carries one bit of alpha only when the descriptor says so.
    const bool alpha16 = h.AlphaBits() == 1;
    std::vector<std::array<uint8_t, 4>> map; // indices outside it are black
    if (h.MapType == 1) {
        const size_t entryBytes = (h.MapEntryBits + 7u) / 8;
        if (size < pos || size - pos < size_t{h.MapLength} * entryBytes) return Truncated();
        map.resize(h.MapLength);
        for (size_t i = 0; i < map.size(); ++i)
            ToRgba(bytes + pos + i * entryBytes, h.MapEntryBits, false, alpha16, map[i].data());
        pos += size_t{h.MapLength} * entryBytes;
    }
    if (pos > size) return Truncated();

    // The data must be able to hold every pixel before the picture's memory is taken: a
    // run-length packet covers at most 128 pixels with a byte and one pixel.
    const size_t pixelBytes = (h.PixelBits + 7u) / 8;
    const size_t count = size_t{h.Width} * h.Height;
    const size_t fewestBytes = h.RunLength() ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
    if (size - pos < fewestBytes) return Truncated();
    DecodedImage picture;
    if (ImageStatus status = AllocatePicture(h.Width, h.Height, &picture); !status.Ok()) return status;
    const bool rightToLeft = h.Descriptor & 0x10, topDown = h.Descriptor & 0x20;
    bool anyAlpha = false;
    const auto store = [&](size_t index, const uint8_t* value) {
        const size_t fileRow = index / h.Width, fileColumn = index % h.Width;
        const size_t y = topDown ? fileRow : h.Height - 1 - fileRow;
        const size_t x = rightToLeft ? h.Width - 1 - fileColumn : fileColumn;
        uint8_t* texel = picture.Rgba.data() + (y * h.Width + x) * 4;
        if (mapped) {
            const unsigned i = pixelBytes == 2 ? ReadLe16(value) : value[0];
            const unsigned entry = i - h.MapFirst;
            static const uint8_t kBlack[4] = {0, 0, 0, 255};
            const uint8_t* c = i >= h.MapFirst && entry < map.size() ? map[entry].data() : kBlack;
            for (int k = 0; k < 4; ++k)
                texel[k] = c[k];
        } else {
            ToRgba(value, h.PixelBits, grey, alpha16, texel);
        }
        anyAlpha |= texel[3] != 0;
    };
    if (!h.RunLength()) {
        for (size_t i = 0; i < count; ++i)
            store(i, bytes + pos + i * pixelBytes);
    } else {
        // Packets may run across rows; each covers up to 128 pixels.
        for (size_t i = 0; i < count;) {
            if (pos >= size) return Truncated();
            const uint8_t packet = bytes[pos++];
            const size_t length = std::min<size_t>((packet & 0x7Fu) + 1, count - i);
            const bool run = packet & 0x80;
            const size_t stored = run ? pixelBytes : length * pixelBytes;
            if (size - pos < stored) return Truncated();
            for (size_t k = 0; k < length; ++k)
                store(i + k, bytes + pos + (run ? 0 : k * pixelBytes));
            pos += stored;
            i += length;
        }
    }
    // A 32-bit file whose descriptor claims no alpha and whose alpha is zero throughout
    // was written without it: opaque.
    const bool alphaIgnored = !mapped && !grey && h.PixelBits == 32 && h.AlphaBits() == 0;
    if (alphaIgnored && !anyAlpha)
        for (size_t i = 3; i < picture.Rgba.size(); i += 4)
            picture.Rgba[i] = 255;
    *out = std::move(picture);
    return {};
}

} // namespace lumivo::image
