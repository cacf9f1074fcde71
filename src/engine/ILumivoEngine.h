// Lumivo public interface: the only header a host needs.
// Self-contained (C++11 or later, no platform headers). A host loads liblumivo.so,
// creates an engine with GetLumivoEngine, drives it through ILumivoEngine and
// destroys it with ReleaseLumivoEngine. One engine is used from one thread at a
// time; separate engines may run on separate threads, and give the same bytes as
// they would alone.
//
// Every value the interface accepts has a defined outcome, written beside each
// operation: no value crashes the host, writes outside the host's frame, hangs or
// makes memory grow without bound. Null settings and aspect-ratio pointers are ignored.
#ifndef LUMIVO_ILUMIVOENGINE_H
#define LUMIVO_ILUMIVOENGINE_H

#include <stdint.h>

#if defined(LUMIVO_BUILDING_LIBRARY)
#define LUMIVO_API __attribute__((visibility("default")))
#else
#define LUMIVO_API
#endif

// Result codes: 32-bit, negative for failure. Only Initialize reports one.
typedef int32_t LumivoResult;

namespace lumivo {
// Success.
static const LumivoResult S_OK = 0;
// Unspecified failure; also the answer of an engine whose particle system is missing.
static const LumivoResult E_FAIL = static_cast<LumivoResult>(0x80004005u);
// Memory for the requested particles or frame could not be allocated.
static const LumivoResult E_OUTOFMEMORY = static_cast<LumivoResult>(0x8007000Eu);
// A value handed over was not usable (for instance a frame larger than the device allows).
static const LumivoResult E_INVALIDARG = static_cast<LumivoResult>(0x80070057u);
// No rendering device could be created.
static const LumivoResult DXUTERR_CREATINGDEVICE = static_cast<LumivoResult>(0x80040905u);
// The device exists but the engine's objects on it could not be created, or the
// user declined the software device.
static const LumivoResult DXUTERR_CREATINGDEVICEOBJECTS = static_cast<LumivoResult>(0x80040907u);
// A media file was not found on any search path.
static const LumivoResult DXUTERR_MEDIANOTFOUND = static_cast<LumivoResult>(0x80040903u);
} // namespace lumivo

// The settings record a host exchanges with SetSettings / GetSettings. Copied whole;
// the three texture-name pointers stay the host's: keep the strings alive and
// unchanged until Initialize has run and while GetSettings may hand them back.
// Any float is accepted for the size and the positions, non-finite ones included.
struct EffectSettings {
    int32_t ParticleCount;   // number of particles; negative counts behave as 0 (cap: SetSettings)
    float Size;              // particle size (half the side of a square, scene units)
    float PositionX;         // emitter x as a fraction of the canvas width, 0.5 = centre
    float PositionY;         // emitter y as a fraction of the canvas height, 0.5 = centre
    int32_t TextureCount;    // how many of the three names are used (1 to 3); see SetSettings
    const wchar_t* Texture0; // file names of the particle images; null is taken as ""
    const wchar_t* Texture1;
    const wchar_t* Texture2;

    EffectSettings()
        : ParticleCount(100), Size(5.0f), PositionX(0.0f), PositionY(0.0f), TextureCount(1),
          Texture0(EmptyName()), Texture1(EmptyName()), Texture2(EmptyName()) {}

    static const wchar_t* EmptyName() {
        static const wchar_t empty[1] = {0};
        return empty;
    }
};

// The engine. Operations are declared in this order on purpose: the order is part of
// the binary contract with hosts.
class ILumivoEngine {
public:
    // Attaches the host's frame: width x height pixels of 4 bytes (0xAARRGGBB stored
    // little-endian: blue, green, red, alpha), rows top to bottom, tightly packed.
    // The buffer stays the host's and must stay valid while the engine may render into
    // it. pixels may be null: the engine then composites into its own work area.
    // Nothing outside width x height x 4 bytes is ever read or written; extra is not used.
    // A width or height of 0 or less is a frame with no pixels: Render draws nothing and
    // allocates nothing for it, and Initialize fails with E_INVALIDARG while it is
    // attached. Above 16384 on either side (the device's limit) Initialize fails with
    // E_INVALIDARG and Render leaves the frame untouched; an engine already up keeps its
    // device and draws again once a usable frame is attached.
    virtual void SetOutputFrame(unsigned char* pixels, int32_t width, int32_t height, int32_t extra) = 0;
    // Picks a preset: 0 Plain, 1 Fountain, 2 Jet, 3 Bubbles, 4 Snow, 5 Starfield, 6 Burst.
    // Other values keep the current parameters. Call before SetSettings.
    virtual void SetEffectType(int32_t type) = 0;
    // A particle count above 8388608 (or one whose memory cannot be had) refuses the
    // whole call: the engine stays exactly as it was. A null texture name is taken as "".
    // A texture count outside 1 to 3 is kept as given and chooses no image: particles
    // made under it keep the image, size and alpha they had, which for a fresh engine is
    // none (nothing is drawn). A new count reaches the simulation at bring-up or Reset.
    virtual void SetSettings(const EffectSettings* settings) = 0;
    // The names handed back are never null: the host's own pointers or the engine's.
    virtual void GetSettings(EffectSettings* settings) = 0;
    // Aspect ratio of the effect canvas (1000 units high). A call with y = 0, or whose
    // canvas width (1000 x x / y) would not fit 32 bits, is ignored.
    virtual void SetAspectRatio(int32_t x, int32_t y) = 0;
    // Effect duration in seconds: the effect loops over it and fades out over its last
    // half second. 0 means no looping and no fade; so do negative, infinite and NaN
    // durations.
    virtual void SetDuration(double seconds) = 0;
    // The duration exactly as last set.
    virtual double GetDuration() = 0;
    // Brings up the engine's device and everything it draws with. Returns 0 on success
    // (also when already done) or one of the codes above. SeekTo, Render and Reset call
    // it on demand; call it yourself to learn whether it works. A failed bring-up keeps
    // nothing and is tried again by the next call.
    virtual LumivoResult Initialize() = 0;
    // Brings the simulation to a time in seconds, forwards or backwards. NaN and
    // infinite times change nothing; negative times are time 0. A jump of any length
    // costs at most about one particle life of work; times beyond the last tick that
    // 32 bits count (about 2.27 years without looping) stay on that tick. The states kept
    // for seeking back take at most 256 MiB per engine (past that, some backward seeks
    // step from an earlier state; the result is the same).
    virtual void SeekTo(double seconds) = 0;
    // Composites the particles over the attached frame, in place (see SetOutputFrame).
    virtual void Render() = 0;
    // Both pointers must be given; with either null, nothing is written.
    virtual void GetAspectRatio(int32_t* x, int32_t* y) = 0;
    // Regenerates the particles from the current settings and returns to time 0.
    virtual void Reset() = 0;
    virtual ~ILumivoEngine() {}
};

extern "C" {
// Creates a new, independent engine; null only if it cannot be allocated.
LUMIVO_API ILumivoEngine* GetLumivoEngine();
// Destroys an engine made by GetLumivoEngine. Always returns 0, also for null.
LUMIVO_API int32_t ReleaseLumivoEngine(ILumivoEngine* engine);
}

#endif
