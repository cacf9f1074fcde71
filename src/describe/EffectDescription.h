// An effect description as the reader checked it: plain values in the format's own
// units (positions as fractions of the canvas, y down; lengths and speeds in canvas
// heights, y up; angles in degrees; colours in linear light). The model reads only this.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivo::describe {

// Limits of the format, stated once: the reader refuses anything beyond them.
inline constexpr size_t kMaxEmitters = 8;
inline constexpr size_t kMaxImages = 3;
inline constexpr size_t kMaxCurveKeys = 64;
inline constexpr size_t kMaxBursts = 256;
inline constexpr size_t kMaxAttractors = 8;
inline constexpr int32_t kMaxParticlesPerEmitter = 200000;
inline constexpr int32_t kMaxBurstCount = 100000;
inline constexpr double kMaxLife = 60.0;
inline constexpr size_t kMaxValues = 20000; // every number, string and container in one text
// Most particles a description may ask for at once, over all its emitters: each cap, each
// burst and each sub-emitter's count times its parents' cap.
inline constexpr int64_t kMaxDescribedParticles = 2000000;
// Most a host's particle count may scale a description's own.
inline constexpr double kMaxCountScale = 64.0;

using Vec2 = std::array<float, 2>;
using Rgb = std::array<float, 3>; // linear light

// A function of a particle's age over its life (0 to 1): one key is a constant.
struct Curve {
    std::vector<std::pair<float, float>> Keys{{0.0f, 1.0f}};
};
struct ColorCurve {
    std::vector<std::pair<float, Rgb>> Keys{{0.0f, Rgb{1.0f, 1.0f, 1.0f}}};
};

enum class ShapeKind { Point, Line, Rect, Circle, Image };
// An image name as written, and where, so that a host's check of the file can name it.
struct ImageName {
    std::string File;
    size_t Offset = 0;
    std::string KeyPath;
};

struct Shape {
    ShapeKind Kind = ShapeKind::Point;
    Vec2 To{0.0f, 0.0f};    // line: the far end from the emitter, in position units
    Vec2 Size{0.0f, 0.0f};  // rect and image: width and height in canvas heights
    ImageName Mask;         // image: the file whose pixels at or above the threshold emit
    float Threshold = 0.5f; // image: of the alpha, 0 to 1
    // image: those pixels' centres, x right and y down over the image from 0 to 1, filled
    // in by whoever reads the file (the engine) before the model is made.
    std::vector<Vec2> Points;
    float Radius = 0.0f; // circle, in canvas heights
    bool Edge = false;   // circle: births on the ring only
};

struct Floor {
    bool Present = false;
    float Y = 1.0f; // position units (fraction of the canvas height from the top)
    float Bounce = 0.5f, Friction = 0.2f;
};

struct Turbulence {
    float Strength = 0.0f;  // canvas heights per second squared
    float Scale = 0.2f;     // canvas heights: the size of an eddy
    float Evolution = 0.5f; // how fast the field changes, per second
    int32_t Octaves = 1;
};

struct Attractor {
    Vec2 At{0.5f, 0.5f}; // position units
    float Strength = 1.0f, Radius = 0.5f;
};

struct Trail {
    float Length = 0.0f; // seconds; 0: no trail
    int32_t Count = 0;
};

struct OnDeath {
    int32_t Emitter = -1; // -1: none
    int32_t Count = 1;
    float InheritVelocity = 0.3f;
};

struct Sheet {
    bool Present = false; // the emitter's one image is a sheet of frames
    int32_t Columns = 1, Rows = 1, Frames = 1;
    float Fps = 0.0f; // 0: the frames run once over the particle's life
};

struct EmitterDescription {
    Shape EmitShape;
    Vec2 Offset{0.0f, 0.0f};
    std::vector<std::pair<double, double>> Rate{{0.0, 0.0}}; // births per second over time
    std::vector<std::pair<double, int32_t>> Bursts;
    int32_t MaxParticles = 1000;
    Vec2 Life{1.0f, 2.0f}, Speed{0.1f, 0.2f};
    float Direction = 90.0f, Spread = 30.0f, InheritVelocity = 0.0f;
    Vec2 Gravity{0.0f, 0.0f};
    float Drag = 0.0f;
    Vec2 Wind{0.0f, 0.0f};
    Turbulence Turb;
    std::vector<Attractor> Attractors;
    Floor FloorPlane;
    bool HasKillBelow = false;
    float KillBelow = 1.0f;
    Curve Size{{{0.0f, 0.02f}}};
    float SizeRandom = 0.0f;
    Curve Opacity;
    ColorCurve Color;
    float ColorRandom = 0.0f;
    Vec2 Rotation{0.0f, 0.0f}, Spin{0.0f, 0.0f};
    float Stretch = 0.0f;
    std::vector<ImageName> Images; // up to kMaxImages; each particle takes one
    Sheet FlipBook;                // Images[0] is the sheet when present
    bool Additive = true;
    Trail Trails;
    OnDeath Death;
};

struct MotionBlur {
    float ShutterAngle = 0.0f; // 0: none
    int32_t Samples = 8;
};

// The description's own emitter path: keys (seconds, x, y in position units), strictly
// increasing in time. A path the host sets replaces it.
struct PathPoint {
    double Time;
    float X, Y;
};
inline constexpr size_t kMaxPathKeys = 4096;

struct EffectDescription {
    std::string Name;
    uint64_t Seed = 1;
    Vec2 Origin{0.5f, 0.5f};
    std::vector<PathPoint> Path;
    bool SmoothPath = false;
    bool Seamless = false;
    float FadeOut = 0.0f;
    MotionBlur Blur;
    std::vector<EmitterDescription> Emitters;
};

} // namespace lumivo::describe
