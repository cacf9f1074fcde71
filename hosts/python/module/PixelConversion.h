// Pixels between the engine's frame (B, G, R, A bytes per pixel, rows tightly packed) and
// the arrays a script hands over or gets back, in the channel order it asked for and with
// any strides numpy allows. Large frames are split over oneTBB in fixed pieces of rows, so
// the bytes never depend on the number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lumivo::python {

enum class ChannelOrder { Rgba, Bgra, Rgb, Bgr };

// "rgba", "bgra", "rgb" or "bgr"; nothing for anything else.
std::optional<ChannelOrder> ParseChannelOrder(std::string_view text);
int ChannelCount(ChannelOrder order);

// A height x width x channels array as numpy describes it: strides in bytes, any sign.
struct PixelView {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t rowStride = 0;
    ptrdiff_t pixelStride = 0;
    ptrdiff_t channelStride = 0;
    ChannelOrder order = ChannelOrder::Rgba;

    // Rows of width x channels bytes one after another: the layout the engine can use.
    bool Packed() const;
    // The lowest and one past the highest byte the view can touch.
    const uint8_t* Begin() const;
    const uint8_t* End() const;
};

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Every pixel of the engine frame set to one colour.
void FillEngineFrame(uint8_t* bgra, int width, int height, Rgba8 colour);

// The view's pixels into the engine frame (three channels get alpha 255). The frame may be
// the view's own memory when the view is packed with four channels. True when every pixel
// is opaque.
bool CopyToEngineFrame(const PixelView& source, uint8_t* bgra);

enum class Alpha { AsRendered, Opaque };

// The engine frame into the view, with alpha as rendered or set to 255. The view may be the
// frame's own memory when it is packed with four channels.
void CopyFromEngineFrame(const uint8_t* bgra, const PixelView& target, Alpha alpha);

// Do two views (or a view and a byte range) possibly share bytes?
bool MayOverlap(const PixelView& a, const uint8_t* begin, const uint8_t* end);

} // namespace lumivo::python
