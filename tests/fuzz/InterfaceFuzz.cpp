// Fuzz driver over the public interface and our extension: a byte string becomes a
// sequence of calls on engines made by GetLumivoEngine (and their GetLumivoEngineExt
// emitter paths), with the values a careless or hostile host could pass. The work one input may cause is bounded (frame
// area, particle count, drawn pixels) so that every input ends quickly and no run is lost to memory limits; the checks
// abort on any broken promise of the public header.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "effect/LumivoBase.h"
#include "effect/TimeMapping.h"
#include "lumivo/ILumivoEngine.h"
#include "lumivo/ILumivoEngineExt.h"

namespace {

using Limits32 = std::numeric_limits<int32_t>;

constexpr int32_t kMaxDeviceSide = 16384;
// Real pixel buffers stay at or below this area; larger legal sizes are narrowed.
constexpr int64_t kMaxFramePixels = int64_t(1) << 18;
// Accepted particle counts above this are folded below it (bring-up stays small).
constexpr int32_t kMaxFuzzCount = 4000;
// Drawing work allowed per input, in particles x frame pixels.
constexpr double kDrawBudget = 4e6;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "interface check failed: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

using lumivo::fuzz::Reader;

const float kFloatNaN = std::numeric_limits<float>::quiet_NaN();
const float kFloatInf = std::numeric_limits<float>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const int32_t kSides[] = {0,       -1,
                          -16384,  Limits32::min(),
                          1,       2,
                          3,       5,
                          16,      17,
                          64,      100,
                          160,     257,
                          640,     801,
                          1080,    1920,
                          4096,    16383,
                          16384,   16385,
                          20000,   65536,
                          1 << 30, Limits32::max(),
                          120,     48,
                          320,     200};
const int32_t kCounts[] = {-1,
                           Limits32::min(),
                           0,
                           1,
                           2,
                           3,
                           31,
                           32,
                           33,
                           100,
                           255,
                           256,
                           600,
                           1000,
                           4000,
                           lumivo::kMaxParticleCount + 1,
                           Limits32::max()};
const int32_t kTypes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 100, Limits32::min(), Limits32::max()};
const int32_t kTextureCounts[] = {-1, 0, 1, 2, 3, 4, Limits32::min(), Limits32::max()};
const int32_t kAspects[] = {
    0, 1, -1, 3, 4, 9, 16, 1000, 2147483, 2147484, -2147484, 1 << 20, Limits32::max(), Limits32::min()};
const int32_t kExtras[] = {0, 1, -1, 4, Limits32::min(), Limits32::max()};
const float kFloats[] = {0.0f,  -0.0f, 0.5f,   1.0f, -1.0f, 5.0f,      25.0f,      100.0f,   0.25f,
                         0.75f, -3.0f, 1e-40f, 1e6f, 3e38f, kFloatInf, -kFloatInf, kFloatNaN};
const double kTimes[] = {0.0,
                         -0.0,
                         0.01,
                         0.5,
                         1.0,
                         5.005,
                         10.0,
                         30.0,
                         60.0,
                         -0.01,
                         -1.0,
                         -1e300,
                         1e300,
                         1e9,
                         kInf,
                         -kInf,
                         kNaN,
                         4.9e-324,
                         std::numeric_limits<double>::max(),
                         150 * lumivo::kTickSeconds,
                         300 * lumivo::kTickSeconds,
                         3600.0,
                         1e12,
                         86400.0 * 365};
// Path key counts, time steps between keys and interpolations: the limits, either side of
// them, and steps that make times equal, decreasing or overflowing.
const int32_t kPathCounts[] = {0,
                               1,
                               2,
                               3,
                               4,
                               5,
                               16,
                               lumivo::PATH_MAX_KEYS - 1,
                               lumivo::PATH_MAX_KEYS,
                               lumivo::PATH_MAX_KEYS + 1,
                               -1,
                               Limits32::min(),
                               Limits32::max()};
const double kPathSteps[] = {0.5, 1.0, 0.04, 3.0, 1e-3, 0.0, -1.0, 1e-300, 1e300, kInf, kNaN, 4.9e-324};
const int32_t kInterpolations[] = {lumivo::PATH_LINEAR, lumivo::PATH_SMOOTH, 2, -1, Limits32::min(), Limits32::max()};
const double kDurations[] = {0.0, -1.0, 0.3, 0.5, 1.0, 10.0, 60.0, 1e300, kInf, -kInf, kNaN, 4.9e-324};

// Names live for the whole process, as the header asks of a host.
const wchar_t* TextureName(uint8_t choice) {
    static const std::wstring longName(600, L'a');
    static const wchar_t* const names[] = {nullptr,
                                           L"",
                                           L"particle-2.bmp",
                                           L"Jet2.png",
                                           L"SNOW.png",
                                           L"particle-2.PNG",
                                           L"explosion.png",
                                           L"missing.png",
                                           L"/dev/zero",
                                           L"/",
                                           L"../../../../../../etc/passwd",
                                           L"\xD800\xFFFF.png",
                                           longName.c_str()};
    return names[choice % (sizeof(names) / sizeof(names[0]))];
}

bool RenderableSide(int32_t side) { return side >= 1 && side <= kMaxDeviceSide; }

// One engine with the host-side state the checks need.
struct Slot {
    ILumivoEngine* Engine = nullptr;
    std::vector<uint8_t> Pixels;       // the attached frame, when it is a real one
    std::vector<uint8_t> Guard;        // attached under a size the engine must not touch
    int64_t Width = 800, Height = 600; // as attached; an engine starts with an 800 x 600 work area
    bool RealFrame = false;
    int32_t LargestCount = 100; // bound of what the device may hold
};

constexpr uint8_t kGuardByte = 0xA5;

class Session {
  public:
    explicit Session(Reader& in) : m_In(in) {}
    ~Session() {
        for (Slot& slot : m_Slots)
            Release(slot);
    }

    void Run() {
        for (int ops = 0; ops < 96 && !m_In.AtEnd(); ++ops) {
            const uint8_t op = m_In.Byte();
            Slot& slot = m_Slots[(op >> 7) & 1];
            if (!slot.Engine) Create(slot);
            Apply(slot, op & 0x7F);
            CheckGuard(slot);
        }
    }

  private:
    void Create(Slot& slot) {
        slot = Slot{};
        slot.Engine = GetLumivoEngine();
        Check(slot.Engine != nullptr, "GetLumivoEngine gave null");
    }

    void Release(Slot& slot) {
        if (slot.Engine) Check(ReleaseLumivoEngine(slot.Engine) == 0, "ReleaseLumivoEngine result");
        slot = Slot{};
    }

    // Codes 0 to 119 are the interface's fifteen calls; 120 to 127, which once repeated the
    // first eight, set an emitter path, so that stored inputs that never used them keep
    // their meaning.
    void Apply(Slot& slot, uint8_t op) {
        if (op >= 120) return SetPath(slot);
        ILumivoEngine& e = *slot.Engine;
        switch (op % 15) {
        case 0:
            SetFrame(slot);
            break;
        case 1:
            e.SetEffectType(m_In.Pick(kTypes));
            NoteCount(slot);
            break;
        case 2:
            SetSettings(slot);
            break;
        case 3:
            CheckSettings(slot);
            break;
        case 4:
            e.SetAspectRatio(m_In.Pick(kAspects), m_In.Pick(kAspects));
            CheckAspect(e);
            break;
        case 5:
            e.SetDuration(m_In.Pick(kDurations));
            break;
        case 6:
            CheckResult(e.Initialize());
            break;
        case 7:
            Seek(slot);
            break;
        case 8:
            Render(slot);
            break;
        case 9:
            RenderTwice(slot);
            break;
        case 10:
            e.Reset();
            break;
        case 11: {
            int32_t x = 0, y = 0;
            const uint8_t which = m_In.Byte();
            e.GetAspectRatio((which & 1) ? &x : nullptr, (which & 2) ? &y : nullptr);
            break;
        }
        case 12:
            e.SetSettings(nullptr);
            e.GetSettings(nullptr);
            (void)e.GetDuration();
            break;
        case 13:
            Release(slot);
            Create(slot);
            break;
        case 14:
            Seek(slot);
            Render(slot);
            break; // the host's frame loop
        }
    }

    void SetFrame(Slot& slot) {
        int64_t w = m_In.Pick(kSides), h = m_In.Pick(kSides);
        const int32_t extra = m_In.Pick(kExtras);
        const uint8_t mode = m_In.Byte();
        const bool renderable = RenderableSide(int32_t(w)) && RenderableSide(int32_t(h));
        if (renderable && w * h > kMaxFramePixels) {
            // Keep the odd aspect, drop the memory: the long side stays as asked.
            if (w >= h)
                h = std::max<int64_t>(1, kMaxFramePixels / w);
            else
                w = std::max<int64_t>(1, kMaxFramePixels / h);
        }
        uint8_t* pixels = nullptr;
        slot.Pixels.clear();
        slot.Guard.clear();
        slot.RealFrame = false;
        if (mode & 1) {
            if (renderable) {
                slot.Pixels.resize(size_t(w * h * 4));
                for (size_t i = 0; i < slot.Pixels.size(); ++i)
                    slot.Pixels[i] = uint8_t(i * 131 + mode);
                pixels = slot.Pixels.data();
                slot.RealFrame = true;
            } else {
                // A size with no frame: the engine must never write to what it was given.
                slot.Guard.assign(64, kGuardByte);
                pixels = slot.Guard.data();
            }
        }
        slot.Width = w;
        slot.Height = h;
        slot.Engine->SetOutputFrame(pixels, int32_t(w), int32_t(h), extra);
    }

    // A path of up to PATH_MAX_KEYS keys made from a few operands (times from a start and a
    // step, positions from a start and a drift), sometimes with one key spoilt or no keys
    // at all. The extension must accept exactly what its header promises and refuse the rest.
    void SetPath(Slot& slot) {
        Check(GetLumivoEngineExt(nullptr) == nullptr, "GetLumivoEngineExt gave an extension for null");
        ILumivoEngineExt* ext = GetLumivoEngineExt(slot.Engine);
        Check(ext != nullptr, "GetLumivoEngineExt gave null for an engine of ours");
        Check(ext->GetVersion() == lumivo::EXT_VERSION, "the extension's version");
        const int32_t count = m_In.Pick(kPathCounts);
        const double start = m_In.Pick(kTimes), step = m_In.Pick(kPathSteps);
        const float x = m_In.Pick(kFloats), y = m_In.Pick(kFloats);
        const float drift = m_In.Pick(kFloats);
        const int32_t interpolation = m_In.Pick(kInterpolations);
        const uint8_t mode = m_In.Byte();
        // Only a count the extension must refuse unread may exceed the keys handed over.
        const int32_t made = std::clamp<int32_t>(count, 0, lumivo::PATH_MAX_KEYS);
        std::vector<LumivoPathKey> keys(static_cast<size_t>(made));
        for (int32_t i = 0; i < made; ++i)
            keys[i] = LumivoPathKey{start + step * i, x + drift * static_cast<float>(i % 7),
                                    y - drift * static_cast<float>(i % 5)};
        if ((mode & 1) && made > 0) {
            LumivoPathKey& spoilt = keys[m_In.Byte() % made];
            const uint8_t field = m_In.Byte() % 3;
            if (field == 0) spoilt.Time = m_In.Pick(kTimes);
            if (field == 1) spoilt.X = m_In.Pick(kFloats);
            if (field == 2) spoilt.Y = m_In.Pick(kFloats);
        }
        const LumivoPathKey* given = (mode & 2) ? nullptr : keys.data();
        bool valid = count >= 0 && count <= lumivo::PATH_MAX_KEYS && (count == 0 || given) &&
                     (interpolation == lumivo::PATH_LINEAR || interpolation == lumivo::PATH_SMOOTH);
        for (int32_t i = 0; valid && i < count; ++i) {
            const LumivoPathKey& k = keys[i];
            valid = std::isfinite(k.Time) && std::isfinite(k.X) && std::isfinite(k.Y) &&
                    (i == 0 || keys[i - 1].Time < k.Time);
        }
        const int32_t result = ext->SetEmitterPath(given, count, interpolation);
        if (valid)
            Check(result == 0 || result == lumivo::E_OUTOFMEMORY, "SetEmitterPath refused a valid path");
        else
            Check(result == lumivo::E_INVALIDARG, "SetEmitterPath accepted an invalid path");
    }

    void SetSettings(Slot& slot) {
        EffectSettings s;
        slot.Engine->GetSettings(&s); // a host edits what it got back
        const uint8_t fields = m_In.Byte();
        if (fields & 1) {
            int32_t count = m_In.Pick(kCounts);
            if (count > kMaxFuzzCount && count <= lumivo::kMaxParticleCount) count %= kMaxFuzzCount + 1;
            s.ParticleCount = count;
        }
        if (fields & 2) s.Size = m_In.Pick(kFloats);
        if (fields & 4) s.PositionX = m_In.Pick(kFloats);
        if (fields & 8) s.PositionY = m_In.Pick(kFloats);
        if (fields & 16) s.TextureCount = m_In.Pick(kTextureCounts);
        if (fields & 32) s.Texture0 = TextureName(m_In.Byte());
        if (fields & 64) s.Texture1 = TextureName(m_In.Byte());
        if (fields & 128) s.Texture2 = TextureName(m_In.Byte());
        slot.Engine->SetSettings(&s);
        NoteCount(slot);
    }

    // Every count the settings ever held may reach the device at a bring-up or reset.
    void NoteCount(Slot& slot) {
        EffectSettings s;
        slot.Engine->GetSettings(&s);
        Check(s.ParticleCount >= 0 && s.ParticleCount <= lumivo::kMaxParticleCount, "count out of range");
        slot.LargestCount = std::max(slot.LargestCount, s.ParticleCount);
    }

    void CheckSettings(Slot& slot) {
        EffectSettings s;
        s.Texture0 = s.Texture1 = s.Texture2 = nullptr;
        slot.Engine->GetSettings(&s);
        Check(s.ParticleCount >= 0 && s.ParticleCount <= lumivo::kMaxParticleCount, "count out of range");
        for (const wchar_t* name : {s.Texture0, s.Texture1, s.Texture2}) {
            Check(name != nullptr, "GetSettings handed back a null name");
            (void)std::wcslen(name); // must be readable
        }
    }

    static void CheckAspect(ILumivoEngine& e) {
        int32_t x = 0, y = 0;
        e.GetAspectRatio(&x, &y);
        Check(y != 0, "aspect ratio with a zero denominator");
    }

    static void CheckResult(LumivoResult r) {
        const LumivoResult known[] = {lumivo::S_OK,
                                      lumivo::E_FAIL,
                                      lumivo::E_OUTOFMEMORY,
                                      lumivo::E_INVALIDARG,
                                      lumivo::DXUTERR_CREATINGDEVICE,
                                      lumivo::DXUTERR_CREATINGDEVICEOBJECTS,
                                      lumivo::DXUTERR_MEDIANOTFOUND};
        for (LumivoResult k : known)
            if (r == k) return;
        Fail("Initialize gave an undocumented result");
    }

    // Any time goes to the engine as it is: a jump of any length must stay cheap, so a
    // slow seek is a finding (libFuzzer's -timeout), not something to steer around.
    void Seek(Slot& slot) { slot.Engine->SeekTo(m_In.Pick(kTimes)); }

    bool AffordRender(const Slot& slot) {
        if (!RenderableSide(int32_t(slot.Width)) || !RenderableSide(int32_t(slot.Height))) return true; // no work
        const double cost = double(slot.Width) * double(slot.Height) * std::max(1, slot.LargestCount);
        if (cost > m_DrawLeft) return false;
        m_DrawLeft -= cost;
        return true;
    }

    void Render(Slot& slot) {
        if (AffordRender(slot)) slot.Engine->Render();
    }

    // A render depends only on the simulation state and the frame it is given.
    void RenderTwice(Slot& slot) {
        if (!slot.RealFrame) return Render(slot);
        if (!AffordRender(slot) || !AffordRender(slot)) return;
        const std::vector<uint8_t> background = slot.Pixels;
        slot.Engine->Render();
        const std::vector<uint8_t> first = slot.Pixels;
        std::copy(background.begin(), background.end(), slot.Pixels.begin()); // the engine keeps the pointer
        slot.Engine->Render();
        Check(first == slot.Pixels, "the same frame rendered twice differs");
    }

    static void CheckGuard(const Slot& slot) {
        for (uint8_t b : slot.Guard)
            Check(b == kGuardByte, "the engine wrote into a frame of unusable size");
    }

    Reader& m_In;
    Slot m_Slots[2];
    double m_DrawLeft = kDrawBudget;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    Session session(in);
    session.Run();
    return 0;
}
