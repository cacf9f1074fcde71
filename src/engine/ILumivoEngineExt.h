// Lumivo's own extension beside the public interface: emitter paths (version 1), and
// effect descriptions, the host's frame rate and the release pace (version 2).
// Self-contained (C++11 or later); installed beside ILumivoEngine.h. A host asks an
// engine for its extension with GetLumivoEngineExt; a host that never asks gets
// exactly what ILumivoEngine alone gives, byte for byte. The extension's slots are
// only ever appended: check GetVersion before using a slot added after version 1.
//
// An emitter path moves the emitter over the effect's own time: each particle is
// released (and respawned) where the path is at that moment and keeps its own motion
// afterwards, so the particles leave a trail along the path. Seeking stays as cheap
// as without a path (at most about one particle life of work for a jump of any length),
// and frames stay the same bytes on every machine, at every thread count and in every
// seek order.
//
// An effect description is a JSON text (docs/effect.schema.json) that designs an effect
// of one to eight emitters: emission at exact times between frames, forces, colour,
// opacity and size over each particle's life, images. It is evaluated as a pure function
// of time, with the same guarantees as the presets.
#ifndef LUMIVO_ILUMIVOENGINEEXT_H
#define LUMIVO_ILUMIVOENGINEEXT_H

#include <stdint.h>

#include "ILumivoEngine.h"

namespace lumivo {
// What GetVersion answers for this header.
static const int32_t EXT_VERSION = 2;
// Interpolations of SetEmitterPath.
static const int32_t PATH_LINEAR = 0;
static const int32_t PATH_SMOOTH = 1; // a centripetal Catmull-Rom curve through the keys
// Most keys a path may have.
static const int32_t PATH_MAX_KEYS = 4096;
// Largest effect description SetEffectDescription reads, in bytes.
static const int32_t DESCRIPTION_MAX_BYTES = 1 << 20;
// The range of SetReleasePace's share.
static const double RELEASE_SHARE_MIN = 1.0 / 65536.0;
static const double RELEASE_SHARE_MAX = 65536.0;
} // namespace lumivo

// One key of an emitter path: where the emitter is at a time.
struct LumivoPathKey {
    double Time; // seconds of the effect's own time (within its loop, as SeekTo maps it)
    float X;     // the units of EffectSettings::PositionX: a fraction of the canvas width, 0.5 = centre
    float Y;     // the units of EffectSettings::PositionY: a fraction of the canvas height
};

// The extension of one engine; valid as long as the engine, never deleted by the host.
// Used from the thread that uses the engine, like the engine itself.
class ILumivoEngineExt {
  public:
    // The highest version whose slots this engine has: 3 for every slot below.
    virtual int32_t GetVersion() = 0;
    // Sets the emitter path: count keys in strictly increasing Time, 1 to PATH_MAX_KEYS
    // of them, every Time, X and Y finite; interpolation PATH_LINEAR or PATH_SMOOTH.
    // Before the first key the emitter stands at the first key, after the last at the
    // last one. While a path is set it replaces the settings' emitter position at every
    // release and respawn: a particle starts at its usual place moved by the path's
    // position minus the settings' position, so each image keeps its own offset from the
    // emitter and its random spread. count 0 (keys may then be null) clears the path.
    // The path takes effect at the next SeekTo, which brings the effect to its time as if
    // the path had always been set. Positions are mapped as SetSettings maps its position,
    // onto the canvas and from the emitter position the particles were made with (at
    // bring-up or the latest Reset); positions beyond a million canvas heights are held
    // there. The keys are copied. Returns 0 on success; anything else returns
    // lumivo::E_INVALIDARG and changes nothing (lumivo::E_OUTOFMEMORY when the keys cannot
    // be copied, lumivo::E_FAIL from an engine whose particle system is missing).
    virtual int32_t SetEmitterPath(const LumivoPathKey* keys, int32_t count, int32_t interpolation) = 0;

    // Version 2.
    // Sets the effect from a description: length bytes of UTF-8 JSON at utf8, at most
    // DESCRIPTION_MAX_BYTES. baseFolder (UTF-8, may be null) is where relative image
    // names are looked up first, before the media search. length 0 (utf8 may then be
    // null) clears the description: the preset chosen with SetEffectType is back. Takes
    // effect at the next SeekTo, as if it had always been set. Returns 0, or
    // lumivo::E_INVALIDARG and writes one line into message (NUL-terminated, cut to
    // messageSize bytes; message may be null when messageSize is 0) naming the line,
    // column and key path and what was expected; a refused description changes nothing.
    // While a description is set, GetSettings answers its own values (ParticleCount the
    // sum of its emitters' max_particles, Size 5, PositionX/Y its origin, its first three
    // image names) and SetSettings adjusts it relative to them: the count scales every
    // emitter's rate, bursts and cap, the size scales every size, the position moves the
    // origin, texture names replace its images in order. The emitter path moves the origin.
    virtual int32_t SetEffectDescription(const char* utf8, int32_t length, const char* baseFolder, char* message,
                                         int32_t messageSize) = 0;
    // The host's frame rate in frames per second (numerator / denominator, both above
    // 0), which only motion blur uses: its shutter is a share of the frame interval.
    // Default 30/1. Returns 0, or lumivo::E_INVALIDARG and changes nothing.
    virtual int32_t SetFrameRate(int32_t numerator, int32_t denominator) = 0;
    // Sets how fast the effect releases its particles, as a share of the preset's own
    // release (its particles per tick, from its emission interval): with a share s, particle
    // i is first released floor(i / (batch * s)) ticks in. A preset releases at its own pace
    // whatever the count, so a count above its own shows only after the preset's build-up
    // time (Fountain's 20000 take 20 s) and one below it looks the same until then; a count
    // scaled by s and a pace of s build up in the preset's own time, s times as dense. 1 (the
    // default) is the specified release, byte for byte. share within RELEASE_SHARE_MIN to
    // RELEASE_SHARE_MAX, else lumivo::E_INVALIDARG and nothing changes. Used when particles
    // are next generated: at Initialize, or at Reset after it.
    virtual int32_t SetReleasePace(double share) = 0;

  protected:
    ~ILumivoEngineExt() {}
};

extern "C" {
// The extension of an engine made by this library's GetLumivoEngine and not yet
// released; null for null and for any other pointer.
LUMIVO_API ILumivoEngineExt* GetLumivoEngineExt(ILumivoEngine* engine);
}

#endif
