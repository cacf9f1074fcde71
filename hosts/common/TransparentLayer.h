// The particles alone, as a straight-alpha layer, for hosts that need them without a picture
// under them (the source plugin, lumivo-render --background transparent, Python's
// background=None) or over a picture that is itself partly transparent (the filter).
//
// The engine only composites over a frame, blending in linear light and storing sRGB. The
// same frame rendered over opaque black and over opaque white tells, per pixel, how much of
// the background shows through and what the particles add; the layer is derived from that
// pair. The channel that changes least between the two renders sets alpha, so that the
// colour keeps its hue: for the normal blend the three channels agree up to the sRGB curve,
// and for the additive blend (which saturates to white over white) this is the hue-keeping
// equivalent that is exact over black. The measured differences per preset are in
// hosts/frei0r/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "lumivo/ILumivoEngine.h"

namespace lumivo::host {

// How the layer is meant to be composited.
enum class LayerSpace {
    // "Over" on the stored values, as editors, MLT and ffmpeg's overlay composite: exact over
    // black and over white; in between, close (the engine's linear-light blend is a curve
    // there that a straight line cannot follow).
    Display,
    // "Over" in linear light (decode sRGB, blend, encode): the filter's result over any
    // background, up to the 8-bit rounding of the layer, for the normal blend.
    Linear,
};

// Byte order of a layer's pixels. Engine frames and frei0r are B, G, R, A; PNG is R, G, B, A.
enum class ChannelOrder { Bgra, Rgba };

// From the same frame rendered over opaque black and over opaque white (B, G, R, A), the
// layer (straight alpha, in `order`). `layer` may be one of the inputs.
void DeriveLayer(const uint8_t* overBlack, const uint8_t* overWhite, size_t pixels, uint8_t* layer,
                 LayerSpace space = LayerSpace::Display, ChannelOrder order = ChannelOrder::Bgra);

// Straight-alpha "over" of a layer (B, G, R, A) onto a picture with straight alpha of its own
// (B, G, R, A), in the given space; where the layer's alpha is 0 the picture stays as it was.
// `out` may be `below`.
void CompositeOver(const uint8_t* layer, const uint8_t* below, size_t pixels, uint8_t* out,
                   LayerSpace space = LayerSpace::Display);

// Runs work(begin, end) over pixel ranges that together cover [0, pixels), each once, in any
// order or at once; the default runs one range on the caller's thread. Hosts with a task
// scheduler of their own spread the per-pixel passes with it (a 1080p layer is 2 million
// pixels, each derived in double precision).
using PixelRanges = std::function<void(size_t pixels, const std::function<void(size_t begin, size_t end)>& work)>;
void OneRange(size_t pixels, const std::function<void(size_t begin, size_t end)>& work);

// The engine, attached to `frame` (pixels * 4 bytes) and already brought to its time with
// SeekTo, renders twice; `frame` then holds the layer. `scratch` is reused between calls.
void RenderLayer(ILumivoEngine& engine, uint8_t* frame, size_t pixels, std::vector<uint8_t>& scratch,
                 LayerSpace space = LayerSpace::Display, ChannelOrder order = ChannelOrder::Bgra,
                 const PixelRanges& ranges = OneRange);

// The filter's frame: `frame` (attached to the engine, at its time) holds the host's picture
// with straight alpha and afterwards the particles over it. Opaque pixels get the engine's
// own composite, alpha 255; where the picture is partly or wholly transparent the layer is
// composited over it (Display space), so particles show there too. A wholly opaque picture
// costs one render, any other two.
void RenderOverPicture(ILumivoEngine& engine, uint8_t* frame, size_t pixels, std::vector<uint8_t>& scratch);

} // namespace lumivo::host
