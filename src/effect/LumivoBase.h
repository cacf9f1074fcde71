// The particle system behind one engine: settings, emitter parameters, timeline,
// snapshot cache, the device objects it simulates and draws with, and its framework
// instance. One per engine; the host calls it from one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "describe/DescribedEffect.h"
#include "describe/EffectDescription.h"

#include "effect/SnapshotCache.h"
#include "lumivo/ILumivoEngine.h"
#include "lumivo/ILumivoEngineExt.h"
#include "particles/EmitterParams.h"
#include "render/Camera.h"
#include "render/DescribedDrawer.h"
#include "render/FrameCompositor.h"
#include "render/ImageARGB.h"
#include "render/LinearLightAverage.h"
#include "render/ParticleDrawer.h"
#include "simulation/ParticleSimulation.h"

namespace lumivo {

namespace device {
class Device;
class FrameworkInstance;
} // namespace device

// Largest particle count an engine accepts; a larger one is refused like an
// allocation that failed (the engine stays as it was).
inline constexpr int32_t kMaxParticleCount = 1 << 23;

class LumivoBase {
  public:
    LumivoBase();
    ~LumivoBase();
    LumivoBase(const LumivoBase&) = delete;
    LumivoBase& operator=(const LumivoBase&) = delete;

    void SetOutputFrame(uint8_t* pixels, int32_t width, int32_t height, int32_t extra);
    void SetSettings(const EffectSettings* settings);
    void GetSettings(EffectSettings* settings) const;
    void SetAspectRatio(int32_t x, int32_t y);
    void SetDuration(double seconds);
    double GetDuration() const { return m_Duration; }
    LumivoResult SetEffectType(int32_t type);
    LumivoResult Initialize();
    LumivoResult SeekTo(double seconds);
    LumivoResult Render();
    void GetAspectRatio(int32_t* x, int32_t* y) const;
    LumivoResult Reset();

    // Our extension (ILumivoEngineExt): the emitter path. Checked and copied here; it
    // reaches the simulation at the next SeekTo.
    LumivoResult SetEmitterPath(const LumivoPathKey* keys, int32_t count, int32_t interpolation);
    // Version 2: an effect description (checked, its images found, kept; it is modelled
    // at the next SeekTo) and the host's frame rate. *message gets the one line of a refusal.
    LumivoResult SetEffectDescription(const char* utf8, int32_t length, const char* baseFolder, std::string* message);
    LumivoResult SetFrameRate(int32_t numerator, int32_t denominator);
    // Also version 2: the release pace: a share of the preset's release per tick, used when particles are
    // next generated (bring-up, Reset). A positive finite share; 1 is the specified release.
    LumivoResult SetReleasePace(double share);

    // Called by the framework once the device exists.
    LumivoResult CreateGpuResources(device::Device* device);

    // Test seam: how bring-up makes its framework instance (default: a plain one).
    using FrameworkFactory = std::function<std::unique_ptr<device::FrameworkInstance>()>;
    void SetFrameworkFactory(FrameworkFactory factory) { m_FrameworkFactory = std::move(factory); }

    // Read-only views for tests and tools.
    const EmitterParams& Emitter() const { return m_Emitter; }
    const std::vector<ParticleRecord>& Particles() const { return m_Particles; }
    int32_t ParticleCount() const { return m_ParticleCount; }
    int32_t BatchSize() const { return m_BatchSize; }
    int32_t CanvasWidth() const { return m_CanvasWidth; }
    int32_t CanvasHeight() const { return m_CanvasHeight; }
    float FadeFactor() const { return m_FadeFactor; }
    double CurrentTime() const { return m_CurrentTime; }
    bool IsInitialized() const { return m_Initialized != 0; }
    bool TextureLoaded() const { return m_TextureLoaded != 0; }
    bool HasTexture(int slot) const { return m_Drawer.HasTexture(slot); }
    const SnapshotCache& Snapshots() const { return m_Snapshots; }
    const CModelViewerCamera* Camera() const { return m_Camera.get(); }
    const device::FrameworkInstance* Framework() const { return m_Framework.get(); }
    int32_t DeviceWidth() const { return m_DeviceWidth; }
    int32_t DeviceHeight() const { return m_DeviceHeight; }
    uint32_t DeviceParticleCount() const { return m_Simulation.Count(); }
    const uint8_t* WorkPixels() const { return m_WorkPixels.data(); }
    // Copies the current device state (DeviceParticleCount() records); false on failure.
    bool ReadCurrentState(std::vector<ParticleRecord>* out) const;
    // How many update steps the timeline has run since construction.
    uint64_t StepsTaken() const { return m_StepsTaken; }
    // Engine-internal, for benchmarks and tests: run jumps tick by tick (the plain path).
    void SetPlainStepping(bool plain) { m_Simulation.SetPlainStepping(plain); }
    bool HasEmitterPath() const { return !m_PathKeys.empty(); }
    bool HasDescription() const { return m_Description != nullptr; }
    // The described effect's sprites of the latest evaluation: the latest SeekTo, or with
    // motion blur the last sample of the latest Render.
    const std::vector<DescribedSprite>& DescribedSprites() const { return m_Sprites; }
    const describe::DescribedEffect* Described() const { return m_Described.get(); }

  private:
    void ApplyPreset();
    bool ResizeParticles(int32_t count);
    void ReleaseGpuObjects();
    LumivoResult RegenerateParticles();
    void SaveSnapshot(int32_t tick);
    int32_t RestoreSnapshot(int32_t tick);
    void ClearSnapshots() { m_Snapshots.Clear(); }
    // Hands a path set or cleared since the last SeekTo to the simulation and drops the
    // snapshots taken without it; true when it did (the timeline must restart from slot 0).
    bool ApplyPendingPath();
    // Notes a gravity step other than the one the device state and the stored states were
    // stepped with, dropping the states it invalidates; true when it did.
    bool ApplyGravity();
    // A settings position (a fraction of the canvas extent) as scene units.
    static float SceneCoordinate(float fraction, int32_t extent);
    // Generates the initial particles into m_Particles and notes what they were laid out on.
    void GenerateInitialParticles();
    bool EnsureDeviceFrameSize();
    void SetupCamera();
    // Described effects (Description.cpp): the settings exchange while one is set, the
    // model brought up to date with the layout, the sprites at a time and their draw.
    void SetDescribedSettings(const EffectSettings* settings);
    void GetDescribedSettings(EffectSettings* settings) const;
    const wchar_t* KeepName(const std::wstring& name);
    describe::EffectLayout DescribedLayout() const;
    bool EnsureDescribed();
    void EvaluateDescribed(double seconds);
    bool DescribedBlurs() const; // motion blur: Render evaluates the shutter's samples
    void DrawDescribed(device::DeviceContext* context);
    LumivoResult RenderDescribed(device::DeviceContext* context, device::Texture2D* backBuffer, FrameBytes& frame);

    CImageARGB m_Image;
    device::Device* m_Device = nullptr; // borrowed from the framework
    ParticleSimulation m_Simulation;
    ParticleDrawer m_Drawer;
    FrameCompositor m_Compositor;
    std::unique_ptr<CModelViewerCamera> m_Camera;
    std::vector<ParticleRecord> m_Particles;
    SnapshotCache m_Snapshots;
    std::unique_ptr<device::FrameworkInstance> m_Framework;
    FrameworkFactory m_FrameworkFactory;
    std::vector<uint8_t> m_WorkPixels;
    int32_t m_BatchSize = 0;
    float m_FadeFactor = 1.0f;
    int32_t m_AspectX = 4, m_AspectY = 3;
    int32_t m_FrameHeight = 600, m_FrameWidth = 800;
    int32_t m_DeviceHeight = 600, m_DeviceWidth = 800;
    int32_t m_CanvasHeight = 1000, m_CanvasWidth = 1333;
    double m_CurrentTime = 0.0;
    double m_TickPosition = 0.0;
    double m_Duration = 0.0;
    int32_t m_SnapshotInterval = 150;
    EmitterParams m_Emitter;
    int32_t m_EffectType = 0;
    int32_t m_ParticleCount = 100;
    int32_t m_TextureLoaded = 0;
    int32_t m_Initialized = 0;
    uint64_t m_StepsTaken = 0;
    Float4 m_ColorAtBringUp{}; // the colour stream keeps the colour of bring-up

    // Extension state, beside the specified state: the emitter path as the host set it,
    // and whether the simulation still has to take it up. Unused, it changes nothing.
    std::vector<LumivoPathKey> m_PathKeys;
    int32_t m_PathInterpolation = 0;
    double m_ReleaseShare = 1.0;
    bool m_PathPending = false;
    // The canvas and emitter position of the latest generation: the path is laid out on
    // them, so that it moves the emitter the particles were made for.
    int32_t m_GeneratedCanvasWidth = 1333, m_GeneratedCanvasHeight = 1000;
    float m_GeneratedEmitterX = 0.0f, m_GeneratedEmitterY = 0.0f;
    // The gravity step of every state since tick 0 (NaN: none stepped yet).
    float m_SteppedGravity = std::numeric_limits<float>::quiet_NaN();

    // Extension state, version 2: the description as set and what the host's settings
    // changed in it, its image files, the model built from them at a SeekTo, the
    // sprites of that SeekTo, and the frame rate motion blur uses. Without a
    // description none of it is used.
    std::shared_ptr<const describe::EffectDescription> m_Description;
    std::vector<std::vector<std::wstring>> m_DescriptionImages; // resolved paths, per emitter
    std::wstring m_DescriptionBase;                             // the base folder, for names the host gives
    // The first three image names as GetSettings gives them (null: none), kept for the
    // engine's life like a preset's names: a host may hand a record back after the
    // description changed.
    const wchar_t* m_DescriptionNames[3] = {};
    std::set<std::wstring> m_KeptNames;
    double m_DescribedCount = 1.0; // ParticleCount over the description's own
    float m_DescribedSize = 1.0f;
    bool m_DescribedMoved = false;
    describe::Vec2 m_DescribedOrigin{0.5f, 0.5f};
    bool m_DescribedImagesStale = true;
    std::unique_ptr<describe::DescribedEffect> m_Described;
    DescribedDrawer m_DescribedDrawer;
    bool m_DescribedDrawerReady = false;
    std::vector<DescribedSprite> m_Sprites;
    std::vector<describe::SpriteBatch> m_SpriteBatches;
    std::vector<DescribedBatch> m_DrawBatches;
    double m_DescribedTime = 0.0;
    std::vector<uint8_t> m_BlurSample; // one render of the shutter
    LinearLightAverage m_BlurAverage;
    int32_t m_FrameRateNumerator = 30, m_FrameRateDenominator = 1;
};

} // namespace lumivo
