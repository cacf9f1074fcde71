// BMP in its common forms: the core and info headers up to version 5; 1, 4 and 8 bits
// through a palette, 16, 24 and 32 bits, with or without bit masks; 4- and 8-bit
// run-length data; rows bottom-up or, with a negative height, top-down. Our own code:
// every read is checked against the end of the data, and the work is bounded by the
// data's size plus the picture's.
#include <algorithm>
#include <bit>
#include <cstdio>

#include "image/FormatDecoders.h"

namespace lumivo::image {
namespace {

// Turns the bytes of a BMP into an RGBA picture in two stages. ReadLayout first reads the headers,
// masks and palette into a BmpLayout; once the dimensions are checked and the picture is
// allocated, DecodeRunLength or DecodeRows fills it from that layout. The first step to fail ends
// the work with its status. The decoders do not check the layout again: they rely on ReadLayout
// for a pixel offset within the data and for a depth that suits the compression.
enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6
};

// One colour channel of a 16- or 32-bit pixel, described by its mask. For the mask 0x03E0, Shift
// is 5 and Max is 31.
struct Channel {
    uint32_t Mask = 0;
    int Shift = 0;
    uint64_t Max = 0; // the largest value the mask holds

    explicit Channel(uint32_t mask = 0) : Mask(mask) {
        // A zero mask would give a shift of 32, which is undefined for a 32-bit value, so Shift
        // and Max stay 0.
        if (mask == 0) return;
        Shift = std::countr_zero(mask);
        Max = mask >> Shift;
    }
    // Max without gaps is one less than a power of two and shares no bit with Max + 1: 31 & 32 is
    // 0, but 5 & 6 is 4. An absent mask passes too.
    bool Contiguous() const { return (Max & (Max + 1)) == 0; }
    uint8_t Read(uint32_t pixel, uint8_t absent) const {
        // Must come before the division, since Max is 0 for an absent mask.
        if (Mask == 0) return absent;
        // Adding half of Max rounds to the nearest value: 16 in a 5-bit channel gives (4080 + 15)
        // / 31 = 132.
        return static_cast<uint8_t>((((pixel & Mask) >> Shift) * 255 + Max / 2) / Max);
    }
};

struct BmpLayout {
    uint64_t Width = 0;
    uint64_t Height = 0;
    bool TopDown = false;
    uint32_t BitsPerPixel = 0;
    uint32_t Compression = kRgb;
    Channel Red, Green, Blue, Alpha;
    bool AlphaFromReservedByte = false; // 32-bit without masks: the fourth byte, if any is set
    uint8_t Palette[256][4] = {};       // red, green, blue, alpha; unlisted entries are black
    // Counted from the first byte of the file, not from the end of the header.
    size_t PixelOffset = 0;
};

ImageStatus Corrupt(const char* what) { return Refuse(ImageFault::Corrupt, std::string("corrupt BMP: ") + what); }
ImageStatus Truncated() { return Refuse(ImageFault::Truncated, "truncated BMP"); }

// Reads the tables in file order, with tableStart moving past each one, and compares the remaining
// size before each read.
ImageStatus ReadLayout(const uint8_t* bytes, size_t size, BmpLayout* layout) {
    // 18 bytes reach just past the header-size field at offset 14, which has to be read before the
    // rest can be measured.
    if (size < 18) return Truncated();
    const uint32_t headerSize = ReadLe32(bytes + 14);
    if (headerSize == 16 || headerSize == 64) return Refuse(ImageFault::Unsupported, "unsupported: an OS/2 2.x BMP");
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return Corrupt("unknown header size");
    if (size - 14 < headerSize) return Truncated();
    const uint8_t* header = bytes + 14;
    size_t paletteEntry = 4;
    if (headerSize == 12) {
        layout->Width = ReadLe16(header + 4);
        layout->Height = ReadLe16(header + 6);
        layout->BitsPerPixel = ReadLe16(header + 10);
        // Core headers store palette entries of three bytes and have no compression field, so
        // Compression keeps its default, kRgb.
        paletteEntry = 3;
    } else {
        const auto width = static_cast<int32_t>(ReadLe32(header + 4));
        const auto height = static_cast<int32_t>(ReadLe32(header + 8));
        if (width < 0) return Corrupt("negative width");
        layout->Width = static_cast<uint64_t>(width);
        layout->TopDown = height < 0;
        // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
        layout->Height = static_cast<uint64_t>(height < 0 ? -int64_t{height} : int64_t{height});
        layout->BitsPerPixel = ReadLe16(header + 14);
        layout->Compression = ReadLe32(header + 16);
    }
    size_t tableStart = 14 + size_t{headerSize};

    const uint32_t bits = layout->BitsPerPixel;
    char text[96];
    switch (layout->Compression) {
    case kRgb:
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
            std::snprintf(text, sizeof text, "unsupported: a %u-bit BMP", bits);
            return Refuse(ImageFault::Unsupported, text);
        }
        // Five bits per channel. Alpha gets no mask, so DecodeRows reads it as 255.
        if (bits == 16) layout->Red = Channel(0x7C00), layout->Green = Channel(0x03E0), layout->Blue = Channel(0x001F);
        if (bits == 32) {
            layout->Red = Channel(0xFF0000), layout->Green = Channel(0xFF00), layout->Blue = Channel(0xFF);
            layout->AlphaFromReservedByte = true;
        }
        break;
    case kRle8:
    case kRle4:
        if (bits != (layout->Compression == kRle8 ? 8u : 4u)) return Corrupt("run-length data of the wrong depth");
        // DecodeRunLength places its rows bottom-up without looking at TopDown.
        if (layout->TopDown) return Corrupt("run-length data cannot run top-down");
        break;
    case kBitFields:
    case kAlphaBitFields: {
        if (bits != 16 && bits != 32) return Corrupt("bit masks for a depth that has none");
        // This also keeps headerSize - 40 below from wrapping, as the remaining header sizes are
        // 40 or more.
        if (headerSize == 12) return Corrupt("bit masks in a core header");
        const bool withAlpha = layout->Compression == kAlphaBitFields || headerSize >= 56;
        // The header holds as many masks as it has room for (none in 40 bytes, red, green
        // and blue in 52, all four from 56); the rest follow it.
        const size_t count = withAlpha ? 4 : 3, inHeader = std::min<size_t>(count, (headerSize - 40) / 4);
        // With kBitFields a 40-byte header leaves three masks to follow, 12 bytes, and a 52-byte
        // one leaves none; with kAlphaBitFields the 52-byte header leaves one.
        const size_t following = count - inHeader;
        if (size - tableStart < following * 4) return Truncated();
        uint32_t masks[4] = {};
        for (size_t i = 0; i < count; ++i)
            masks[i] = ReadLe32(i < inHeader ? header + 40 + 4 * i : bytes + tableStart + 4 * (i - inHeader));
        // Matters when the file gives a zero pixel offset, since the pixels are then taken to
        // start at tableStart.
        tableStart += following * 4;
        layout->Red = Channel(masks[0]);
        layout->Green = Channel(masks[1]);
        layout->Blue = Channel(masks[2]);
        if (withAlpha) layout->Alpha = Channel(masks[3]);
        for (const Channel* c : {&layout->Red, &layout->Green, &layout->Blue, &layout->Alpha})
            if (!c->Contiguous()) return Corrupt("a bit mask with gaps");
        break;
    }
    case kJpeg:
        return Refuse(ImageFault::Unsupported, "unsupported: a BMP holding a JPEG");
    case kPng:
        return Refuse(ImageFault::Unsupported, "unsupported: a BMP holding a PNG");
    default:
        std::snprintf(text, sizeof text, "unsupported: a BMP of compression %u", layout->Compression);
        return Refuse(ImageFault::Unsupported, text);
    }

    if (bits <= 8) {
        uint32_t entries = headerSize >= 40 ? ReadLe32(header + 32) : 0;
        // Zero stands for a full palette, and a larger count is cut to it: 16 entries for 4 bits,
        // at most 256, the size of Palette.
        if (entries == 0 || entries > (1u << bits)) entries = 1u << bits;
        // Some writers list fewer entries than they declare: take what lies before the pixels.
        const uint32_t offset = ReadLe32(bytes + 10);
        // An offset at or before the table cannot mark its end, so the end of the data does.
        const size_t end = offset > tableStart ? std::min<size_t>(offset, size) : size;
        if (end < tableStart) return Truncated();
        // A core header puts the table at 26; with pixels at 32, the 6 bytes between hold two
        // entries, whatever the depth calls for.
        const size_t available = (end - tableStart) / paletteEntry;
        if (available == 0) return Truncated();
        entries = static_cast<uint32_t>(std::min<size_t>(entries, available));
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = bytes + tableStart + i * paletteEntry;
            // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored.
            layout->Palette[i][0] = e[2];
            layout->Palette[i][1] = e[1];
            layout->Palette[i][2] = e[0];
        }
        // Covers all 256 entries, so an index beyond the listed ones still gives an opaque pixel.
        for (auto& entry : layout->Palette)
            entry[3] = 255;
        tableStart += entries * paletteEntry;
    }
    const uint32_t offset = ReadLe32(bytes + 10);
    layout->PixelOffset = offset == 0 ? tableStart : offset; // a zero offset: right after the tables
    if (layout->PixelOffset < 14 + size_t{headerSize}) return Corrupt("pixel data inside the header");
    // Keeps size - PixelOffset in DecodeRows from wrapping. An offset equal to the size passes
    // here and is left to the decoders' own length checks.
    if (layout->PixelOffset > size) return Truncated();
    return {};
}

// Needs no range check: an 8-bit index cannot leave the 256 entries.
void PutIndex(const BmpLayout& layout, uint8_t index, uint8_t* texel) {
    for (int c = 0; c < 4; ++c)
        texel[c] = layout.Palette[index][c];
}

size_t RowStride(const BmpLayout& layout) { return (layout.Width * layout.BitsPerPixel + 31) / 32 * 4; }

// Whether the data holds every stored row the header claims.
ImageStatus CheckRows(size_t size, const BmpLayout& layout) {
    const size_t used = (layout.Width * layout.BitsPerPixel + 7) / 8; // the last row may lack its padding
    if ((size - layout.PixelOffset) < RowStride(layout) * (layout.Height - 1) + used) return Truncated();
    return {};
}

// Rows as stored, each padded to four bytes (checked by CheckRows).
void DecodeRows(const uint8_t* bytes, const BmpLayout& layout, DecodedImage* picture) {
    const uint32_t bits = layout.BitsPerPixel;
    const size_t stride = RowStride(layout);
    const uint32_t width = picture->Width;
    bool anyReservedByte = false;
    for (uint32_t row = 0; row < picture->Height; ++row) {
        const uint8_t* in = bytes + layout.PixelOffset + row * stride;
        const uint32_t y = layout.TopDown ? row : picture->Height - 1 - row;
        uint8_t* out = picture->Rgba.data() + size_t{y} * width * 4;
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            if (bits <= 8) {
                const uint32_t bit = x * bits;
                const uint8_t index = static_cast<uint8_t>((in[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
                PutIndex(layout, index, out);
                continue;
            }
            if (bits == 24) {
                const uint8_t* p = in + x * 3;
                out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
                continue;
            }
            const uint32_t pixel = bits == 16 ? ReadLe16(in + x * 2) : ReadLe32(in + x * 4);
            out[0] = layout.Red.Read(pixel, 0);
            out[1] = layout.Green.Read(pixel, 0);
            out[2] = layout.Blue.Read(pixel, 0);
            if (layout.AlphaFromReservedByte) {
                out[3] = static_cast<uint8_t>(pixel >> 24);
                anyReservedByte |= out[3] != 0;
            } else {
                out[3] = layout.Alpha.Read(pixel, 255);
            }
        }
    }
    // Most 32-bit files without masks leave the fourth byte zero: they are opaque.
    if (layout.AlphaFromReservedByte && !anyReservedByte)
        for (size_t i = 3; i < picture->Rgba.size(); i += 4)
            picture->Rgba[i] = 255;
}

// Run-length data, bottom-up. Pixels the data skips (deltas, early line ends) stay
// transparent. Without a picture the codes are only followed, so that the data is known
// to reach its end before the picture's memory is taken: a few bytes may claim 16 M
// pixels.
ImageStatus DecodeRunLength(const uint8_t* bytes, size_t size, const BmpLayout& layout, DecodedImage* picture) {
    const bool four = layout.Compression == kRle4;
    const uint64_t width = layout.Width, height = layout.Height;
    const uint8_t* p = bytes + layout.PixelOffset;
    const uint8_t* end = bytes + size;
    uint64_t x = 0, y = 0;
    const auto put = [&](uint8_t index) {
        if (x < width && y < height) PutIndex(layout, index, picture->Rgba.data() + ((height - 1 - y) * width + x) * 4);
        ++x;
    };
    while (y < height) {
        if (end - p < 2) return Truncated();
        const uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            const uint32_t n = picture && x < width ? static_cast<uint32_t>(std::min<uint64_t>(count, width - x)) : 0;
            for (uint32_t i = 0; i < n; ++i)
                put(four ? static_cast<uint8_t>(i & 1 ? value & 0xF : value >> 4) : value);
            x += count - n;
            continue;
        }
        if (value == 0) { // end of line
            x = 0, ++y;
        } else if (value == 1) { // end of picture
            break;
        } else if (value == 2) { // move right and up
            if (end - p < 2) return Truncated();
            x += p[0], y += p[1];
            p += 2;
        } else { // value pixels as they are, padded to two bytes
            const size_t length = four ? (value + 1u) / 2 : value;
            const size_t padded = (length + 1) & ~size_t{1};
            if (static_cast<size_t>(end - p) < length) return Truncated();
            const uint32_t n = picture && x < width ? static_cast<uint32_t>(std::min<uint64_t>(value, width - x)) : 0;
            for (uint32_t i = 0; i < n; ++i)
                put(four ? static_cast<uint8_t>(i & 1 ? p[i / 2] & 0xF : p[i / 2] >> 4) : p[i]);
            x += value - n;
            p += std::min<size_t>(padded, static_cast<size_t>(end - p));
        }
    }
    return {};
}

} // namespace

ImageStatus DecodeBmp(const uint8_t* bytes, size_t size, DecodedImage* out) {
    BmpLayout layout;
    if (ImageStatus status = ReadLayout(bytes, size, &layout); !status.Ok()) return status;
    if (ImageStatus status = CheckDimensions("BMP", layout.Width, layout.Height); !status.Ok()) return status;
    const bool runLength = layout.Compression == kRle8 || layout.Compression == kRle4;
    if (ImageStatus status = runLength ? DecodeRunLength(bytes, size, layout, nullptr) : CheckRows(size, layout);
        !status.Ok())
        return status;
    DecodedImage picture;
    if (ImageStatus status =
            AllocatePicture(static_cast<uint32_t>(layout.Width), static_cast<uint32_t>(layout.Height), &picture);
        !status.Ok())
        return status;
    if (runLength) {
        if (ImageStatus status = DecodeRunLength(bytes, size, layout, &picture); !status.Ok()) return status;
    } else {
        DecodeRows(bytes, layout, &picture);
    }
    *out = std::move(picture);
    return {};
}

} // namespace lumivo::image
