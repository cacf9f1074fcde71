// Layer derivation from two renders, straight-alpha compositing, and the render sequences.
#include "TransparentLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace lumivo::host {
namespace {

constexpr int kAlpha = 3;

// The sRGB curve of IEC 61966-2-1, as the engine decodes its target.
double DecodeSrgb(int value) {
    const double e = value / 255.0;
    return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
}

// Built on the first call and shared from then on; initialising a local static is thread-safe. It
// spares a pow per channel and pixel.
const std::array<double, 256>& LinearTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = DecodeSrgb(i);
        return t;
    }();
    return table;
}

// The clamp is needed because dividing by a rounded alpha can push a colour slightly above 1.
uint8_t EncodeSrgb(double linear) {
    const double l = std::clamp(linear, 0.0, 1.0);
    const double e = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(e * 255.0));
}

uint8_t Round8(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

// One pixel of the layer in B, G, R, A order.
std::array<uint8_t, 4> LayerPixel(const uint8_t* black, const uint8_t* white, LayerSpace space) {
    std::array<uint8_t, 4> out{};
    if (space == LayerSpace::Display) {
        // With coverage a, a channel is a*c over black and a*c + (255 - a) over white, so the
        // difference is what shows through. The smallest difference gives the largest alpha. For a
        // grey pixel of 100 over black and 155 over white, through is 55, alpha 200 and the colour
        // (25500 + 100) / 200 = 128.
        int through = 255;
        for (int c = 0; c < 3; ++c)
            through = std::min(through, std::max(0, white[c] - black[c]));
        const int alpha = 255 - through;
        if (alpha == 0) return out;
        // Adding alpha / 2 rounds to nearest. Since white is at most 255, through is at most 255 -
        // black[c], so alpha is at least each black value and the quotient stays within 255.
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>(std::min(255, (black[c] * 255 + alpha / 2) / alpha));
        out[kAlpha] = static_cast<uint8_t>(alpha);
        return out;
    }
    const auto& linear = LinearTable();
    double through = 1.0;
    for (int c = 0; c < 3; ++c)
        through = std::min(through, std::max(0.0, linear[white[c]] - linear[black[c]]));
    // Rounding decides whether the pixel exists at all: coverage below half a step of 1/255
    // becomes 0, and the early return also keeps the division below from dividing by zero.
    const uint8_t alpha = Round8((1.0 - through) * 255.0);
    if (alpha == 0) return out;
    // Divided by the stored alpha, so that compositing with it gives back the black render.
    const double a = alpha / 255.0;
    for (int c = 0; c < 3; ++c)
        out[c] = EncodeSrgb(linear[black[c]] / a);
    out[kAlpha] = alpha;
    return out;
}

} // namespace

void DeriveLayer(const uint8_t* overBlack, const uint8_t* overWhite, size_t pixels, uint8_t* layer, LayerSpace space,
                 ChannelOrder order) {
    for (size_t i = 0; i < pixels; ++i) {
        // Most of a frame has no particle: black over black and white over white is a clear
        // pixel in either space (whatever the stored alphas), and costs no arithmetic.
        uint32_t black, white;
        std::memcpy(&black, overBlack + i * 4, 4);
        std::memcpy(&white, overWhite + i * 4, 4);
        if ((black & 0x00FFFFFFu) == 0 && (white & 0x00FFFFFFu) == 0x00FFFFFFu) {
            std::memset(layer + i * 4, 0, 4);
            continue;
        }
        std::array<uint8_t, 4> p = LayerPixel(overBlack + i * 4, overWhite + i * 4, space);
        if (order == ChannelOrder::Rgba) std::swap(p[0], p[2]);
        std::memcpy(layer + i * 4, p.data(), 4);
    }
}

void CompositeOver(const uint8_t* layer, const uint8_t* below, size_t pixels, uint8_t* out, LayerSpace space) {
    const auto& linear = LinearTable();
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* l = layer + i * 4;
        const uint8_t* b = below + i * 4;
        // Untouched where nothing is drawn, even the colour under zero alpha.
        if (l[kAlpha] == 0) {
            // memmove, because out may be exactly b, and memcpy does not allow overlap.
            std::memmove(out + i * 4, b, 4);
            continue;
        }
        const double la = l[kAlpha] / 255.0;
        const double ba = b[kAlpha] / 255.0;
        // The picture contributes only through what the layer leaves open. With stored alphas 153
        // and 51, la is 0.6, ba is 0.2 and alpha is 0.6 + 0.2 * 0.4 = 0.68, stored as 173. The
        // colour sum is divided by alpha because the result is straight, not premultiplied.
        const double alpha = la + ba * (1.0 - la);
        std::array<uint8_t, 4> p{};
        if (alpha > 0.0) {
            for (int c = 0; c < 3; ++c) {
                if (space == LayerSpace::Display)
                    p[c] = Round8((l[c] * la + b[c] * ba * (1.0 - la)) / alpha);
                else
                    p[c] = EncodeSrgb((linear[l[c]] * la + linear[b[c]] * ba * (1.0 - la)) / alpha);
            }
            p[kAlpha] = Round8(alpha * 255.0);
        }
        // Stored only after all channels are computed, so out may also be the layer, as
        // RenderOverPicture passes it.
        std::memcpy(out + i * 4, p.data(), 4);
    }
}

namespace {

void FillOpaque(uint8_t* frame, size_t pixels, uint8_t value) {
    const uint8_t pixel[4] = {value, value, value, 255};
    for (size_t i = 0; i < pixels; ++i)
        std::memcpy(frame + i * 4, pixel, 4);
}

} // namespace

void OneRange(size_t pixels, const std::function<void(size_t begin, size_t end)>& work) { work(0, pixels); }

void RenderLayer(ILumivoEngine& engine, uint8_t* frame, size_t pixels, std::vector<uint8_t>& scratch, LayerSpace space,
                 ChannelOrder order, const PixelRanges& ranges) {
    scratch.resize(pixels * 4);
    ranges(pixels, [&](size_t begin, size_t end) { FillOpaque(frame + begin * 4, end - begin, 0); });
    engine.Render();
    ranges(pixels, [&](size_t begin, size_t end) {
        std::memcpy(scratch.data() + begin * 4, frame + begin * 4, (end - begin) * 4);
        FillOpaque(frame + begin * 4, end - begin, 255);
    });
    engine.Render();
    ranges(pixels, [&](size_t begin, size_t end) {
        DeriveLayer(scratch.data() + begin * 4, frame + begin * 4, end - begin, frame + begin * 4, space, order);
    });
}

void RenderOverPicture(ILumivoEngine& engine, uint8_t* frame, size_t pixels, std::vector<uint8_t>& scratch) {
    const auto opaque = [&](size_t i) { return frame[i * 4 + kAlpha] == 255; };
    bool allOpaque = true;
    // Runs before any Render, which overwrites the alpha tested here. It stops at the first pixel
    // that is not opaque.
    for (size_t i = 0; i < pixels && allOpaque; ++i)
        allOpaque = opaque(i);
    if (allOpaque) {
        engine.Render();
        // The engine's stored alpha is not coverage (the additive blend leaves 0 where it
        // draws); the composite over an opaque picture is opaque.
        for (size_t i = 0; i < pixels; ++i)
            frame[i * 4 + kAlpha] = 255;
        return;
    }

    // scratch: the picture as given, then the render with black under its transparent parts.
    const size_t bytes = pixels * 4;
    // Both halves are sized in one step before the pointers are taken, since a later resize could
    // move the buffer and leave them dangling.
    scratch.resize(2 * bytes);
    uint8_t* picture = scratch.data();
    uint8_t* overBlack = picture + bytes;
    std::memcpy(picture, frame, bytes);
    for (size_t i = 0; i < pixels; ++i)
        if (picture[i * 4 + kAlpha] != 255) FillOpaque(frame + i * 4, 1, 0);
    engine.Render();
    std::memcpy(overBlack, frame, bytes);
    // The first render has drawn into the whole frame, so opaque pixels get their picture back and
    // the others get white. The second render then differs from the first only in the background
    // of the transparent parts.
    for (size_t i = 0; i < pixels; ++i) {
        if (picture[i * 4 + kAlpha] == 255)
            std::memcpy(frame + i * 4, picture + i * 4, 4);
        else
            FillOpaque(frame + i * 4, 1, 255);
    }
    engine.Render();
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* out = frame + i * 4;
        if (picture[i * 4 + kAlpha] == 255) {
            std::memcpy(out, overBlack + i * 4, 3);
            out[kAlpha] = 255;
        } else {
            // Here out is in turn the render over white, the derived layer and the final pixel.
            // The picture has to come from scratch, because frame no longer holds it.
            DeriveLayer(overBlack + i * 4, out, 1, out);
            CompositeOver(out, picture + i * 4, 1, out);
        }
    }
}

} // namespace lumivo::host
