// The property that every host relies on: a frame is a pure function of the calls that
// set the engine's state and of the time it is sought to. A byte string becomes a
// sequence of interface and extension calls on one engine (presets, settings, aspect,
// duration, frame sizes, emitter paths, effect descriptions, frame rates and release
// paces, bring-up, Reset, seeks at any times, equal ticks included, renders). Every checked
// frame is compared byte for byte with the frame of a fresh engine given the same
// state-setting calls in the order they were made (seeks and renders left out, a bring-up
// that a seek or render caused kept as an Initialize where it happened) and then one seek
// to the same time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "effect/TimeMapping.h"
#include "lumivo/ILumivoEngine.h"
#include "lumivo/ILumivoEngineExt.h"

namespace {

using lumivo::fuzz::Reader;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kTick = lumivo::kTickSeconds;

// Frames stay small and counts moderate, so that an input and its oracles end quickly.
constexpr int64_t kMaxFramePixels = 96 * 64;
constexpr double kDrawBudget = 4e6; // particles x pixels over all renders of one input
// Presets' own counts above this are folded below it by a SetSettings the recipe keeps.
constexpr int32_t kMaxCount = 600;
constexpr int kMaxOperations = 48;
constexpr int kMaxChecks = 6;

const int32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
const int32_t kCounts[] = {0, 1, 2, 31, 32, 33, 100, 255, 256, 600, -1};
const float kFloats[] = {0.5f, 0.0f, 1.0f, 0.25f, 0.75f, 5.0f, 25.0f, 1.0f / 3.0f, -0.5f, 1e-3f, 100.0f};
const int32_t kTextureCounts[] = {1, 2, 3, 0, 4};
const wchar_t* const kTextureNames[] = {L"", L"particle-2.bmp", L"Jet2.png", L"SNOW.png", L"missing.png"};
const int32_t kAspects[] = {4, 3, 16, 9, 1, 21, 1000, 0, -1};
const int32_t kSides[] = {96, 64, 54, 48, 17, 16, 3, 2, 1, 0, -1};
const double kDurations[] = {0.0, 2.0, 1.0, 0.3, 0.5, 5.2, 10.0, 10.0 / 3.0, -1.0, kNaN, kInf};
// Times as a host asks for them: absolute, from the previous one (the same tick, the next,
// a jump back) and about the duration (the fade, the loop point).
const double kTimes[] = {0.0, 0.01, 0.5, 1.0, 1.7, 3.3, 5.005, 9.78, 9.8, 10.0, 150 * kTick, 300 * kTick, 20.0, 3600.0};
const double kSteps[] = {0.0,      1e-9,     0.5 * kTick, kTick, 1.0 / 60, 1.0 / 24,
                         1.0 / 25, 1.0 / 50, -kTick,      -1.0,  2.5,      -5.0};
const double kFromDuration[] = {-0.6, -0.5, -0.49, -0.25, -0.01, 0.0, 0.01, 0.3, 1e-12};
const double kWithinTick[] = {0.1, 0.5, 0.9, 0.0, 0.999};
const int32_t kPathCounts[] = {1, 2, 3, 4, 6, 0};
const double kPathSteps[] = {0.5, 1.0, 0.25, 3.0, 1e-3};
// Release paces, the last ones refused.
const double kPaces[] = {1.0, 2.0, 0.5, 0.01, 3.7, 0.0, -1.0};

const int32_t kRates[] = {30, 1, 24, 1, 60, 1, 30000, 1001, 25, 0};

// Descriptions: our looks as installed, one of every kind of motion that keeps state over
// time (trails, sub-emitters, motion blur, a floor, bursts), one refused, and none (the
// preset back).
const char kTrailsAndBlur[] = R"({"lumivo_effect": 1, "seed": 3, "origin": [0.5, 0.6], "loop": "none",
  "fade_out": 0.5, "motion_blur": {"shutter_angle": 180, "samples": 3},
  "emitters": [{"rate": 30, "bursts": [[0.5, 20]], "max_particles": 150, "life": [0.4, 1.2],
    "speed": [0.2, 0.5], "direction": 90, "spread": 60, "gravity": [0, -0.6],
    "floor": {"y": 0.9, "bounce": 0.5, "friction": 0.2}, "trail": {"length": 0.2, "count": 3},
    "on_death": {"emitter": 1, "count": 3}, "images": ["soft-dot.png"], "blend": "add"},
   {"rate": 0, "max_particles": 300, "life": [0.2, 0.5], "speed": [0.05, 0.2], "spread": 360,
    "images": ["soft-dot.png"], "blend": "normal"}]})";
const char kRefused[] = R"({"lumivo_effect": 1, "emitters": [{"life": [2, 1]}]})";

const std::vector<std::string>& Descriptions() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all = {"", kTrailsAndBlur, kRefused};
        std::vector<std::filesystem::path> looks;
        for (const auto& entry : std::filesystem::directory_iterator(LUMIVO_LOOKS_DIR))
            if (entry.path().extension() == ".json") looks.push_back(entry.path());
        std::sort(looks.begin(), looks.end()); // the same picks in every run
        for (const auto& look : looks) {
            std::ifstream in(look, std::ios::binary);
            all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }();
    return texts;
}

struct Call {
    enum class Kind { EffectType, Settings, Aspect, Duration, Frame, Path, Description, Rate, Pace, Reset, Initialize };
    Call(Kind what, int32_t a = 0, int32_t b = 0, int32_t c = 0) : What(what), A(a), B(b), C(c) {}
    Kind What;
    // type; aspect x, y; frame width, height, real (1) or null (0); description index;
    // rate numerator, denominator
    int32_t A = 0, B = 0, C = 0;
    double Seconds = 0.0;
    EffectSettings Settings;
    std::vector<LumivoPathKey> Keys;
};

// One engine as a host holds it: the engine, its extension and the frame it attached.
class Host {
  public:
    Host() : m_Engine(GetLumivoEngine()), m_Ext(GetLumivoEngineExt(m_Engine)) {
        if (!m_Engine || !m_Ext) Fail("no engine");
    }
    ~Host() { ReleaseLumivoEngine(m_Engine); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    [[noreturn]] static void Fail(const char* what) {
        std::fprintf(stderr, "seek-order check failed: %s\n", what);
        std::abort();
    }

    void Apply(const Call& call) {
        switch (call.What) {
        case Call::Kind::EffectType:
            m_Engine->SetEffectType(call.A);
            break;
        case Call::Kind::Settings:
            m_Engine->SetSettings(&call.Settings);
            break;
        case Call::Kind::Aspect:
            m_Engine->SetAspectRatio(call.A, call.B);
            break;
        case Call::Kind::Duration:
            m_Engine->SetDuration(call.Seconds);
            break;
        case Call::Kind::Frame:
            m_Width = call.A, m_Height = call.B;
            m_Pixels.assign(call.C ? size_t(call.A) * size_t(call.B) * 4 : 0, 0);
            for (size_t i = 0; i < m_Pixels.size(); ++i)
                m_Pixels[i] = uint8_t(i * 131 + 7);
            m_Engine->SetOutputFrame(call.C ? m_Pixels.data() : nullptr, call.A, call.B, 0);
            break;
        case Call::Kind::Path:
            m_Ext->SetEmitterPath(call.Keys.empty() ? nullptr : call.Keys.data(), int32_t(call.Keys.size()), call.A);
            break;
        case Call::Kind::Description: {
            const std::string& text = Descriptions()[size_t(call.A)];
            char message[256];
            m_Ext->SetEffectDescription(text.empty() ? nullptr : text.data(), int32_t(text.size()), nullptr, message,
                                        int32_t(sizeof(message)));
            break;
        }
        case Call::Kind::Rate:
            m_Ext->SetFrameRate(call.A, call.B);
            break;
        case Call::Kind::Pace:
            m_Ext->SetReleasePace(call.Seconds);
            break;
        case Call::Kind::Reset:
            m_Engine->Reset();
            break;
        case Call::Kind::Initialize:
            m_Engine->Initialize();
            break;
        }
    }

    ILumivoEngine& Engine() { return *m_Engine; }
    std::vector<uint8_t>& Pixels() { return m_Pixels; }
    int64_t Area() const { return m_Pixels.empty() ? 0 : int64_t(m_Width) * m_Height; }

  private:
    ILumivoEngine* m_Engine;
    ILumivoEngineExt* m_Ext;
    std::vector<uint8_t> m_Pixels;
    int32_t m_Width = 800, m_Height = 600;
};

std::string Describe(const Call& c) {
    char text[160];
    switch (c.What) {
    case Call::Kind::EffectType:
        std::snprintf(text, sizeof(text), "SetEffectType(%d)", c.A);
        break;
    case Call::Kind::Settings:
        std::snprintf(text, sizeof(text), "SetSettings(count %d, size %g, x %g, y %g, textures %d: %ls %ls %ls)",
                      c.Settings.ParticleCount, c.Settings.Size, c.Settings.PositionX, c.Settings.PositionY,
                      c.Settings.TextureCount, c.Settings.Texture0, c.Settings.Texture1, c.Settings.Texture2);
        break;
    case Call::Kind::Aspect:
        std::snprintf(text, sizeof(text), "SetAspectRatio(%d, %d)", c.A, c.B);
        break;
    case Call::Kind::Duration:
        std::snprintf(text, sizeof(text), "SetDuration(%.17g)", c.Seconds);
        break;
    case Call::Kind::Frame:
        std::snprintf(text, sizeof(text), "SetOutputFrame(%s, %d, %d)", c.C ? "pixels" : "null", c.A, c.B);
        break;
    case Call::Kind::Path: {
        std::string keys;
        for (const LumivoPathKey& k : c.Keys)
            keys += " " + std::to_string(k.Time) + ":" + std::to_string(k.X) + "," + std::to_string(k.Y);
        return "SetEmitterPath(" + std::to_string(c.A) + ";" + keys + ")";
    }
    case Call::Kind::Description:
        std::snprintf(text, sizeof(text), "SetEffectDescription(#%d: %.60s)", c.A, Descriptions()[size_t(c.A)].c_str());
        break;
    case Call::Kind::Rate:
        std::snprintf(text, sizeof(text), "SetFrameRate(%d, %d)", c.A, c.B);
        break;
    case Call::Kind::Pace:
        std::snprintf(text, sizeof(text), "SetReleasePace(%.17g)", c.Seconds);
        break;
    case Call::Kind::Reset:
        return "Reset()";
    case Call::Kind::Initialize:
        return "Initialize()";
    }
    return text;
}

class Session {
  public:
    explicit Session(Reader& in) : m_In(in) { Start(); }

    void Run() {
        for (int ops = 0; ops < kMaxOperations && !m_In.AtEnd(); ++ops) {
            switch (m_In.Byte() % 18) {
            case 0:
                Record({Call::Kind::EffectType, m_In.Pick(kTypes)});
                if (m_Count > kMaxCount) Record(FoldedCount());
                break;
            case 1:
                Record(SettingsCall());
                break;
            case 2:
                Record({Call::Kind::Aspect, m_In.Pick(kAspects), m_In.Pick(kAspects)});
                break;
            case 3: {
                Call call{Call::Kind::Duration};
                call.Seconds = m_Duration = m_In.Pick(kDurations);
                Record(call);
                break;
            }
            case 4:
                Record(FrameCall());
                break;
            case 5:
                Record(PathCall());
                break;
            case 6:
                Record({Call::Kind::Reset});
                break;
            case 7:
                Record({Call::Kind::Initialize});
                break;
            case 8: {
                BringUpMayHappen();
                const double t = NextTime();
                Note("SeekTo", t);
                m_Host->Engine().SeekTo(t);
                break;
            }
            case 9:
                if (Afford()) {
                    BringUpMayHappen();
                    Note("Render", kNaN);
                    m_Host->Engine().Render();
                }
                break;
            case 10:
                Start();
                break;
            case 11:
                Record({Call::Kind::Description, int32_t(m_In.Byte() % Descriptions().size())});
                if (m_Count > kMaxCount) Record(FoldedCount());
                break;
            case 12:
                Record({Call::Kind::Rate, m_In.Pick(kRates), m_In.Pick(kRates)});
                break;
            case 13: {
                Call call{Call::Kind::Pace};
                call.Seconds = m_In.Pick(kPaces);
                Record(call);
                break;
            }
            default:
                CheckFrame(NextTime());
                break;
            }
        }
    }

  private:
    void Start() {
        m_Host = std::make_unique<Host>();
        m_Recipe.clear();
        m_History.clear();
        m_Duration = 0.0;
        m_Time = 0.0;
        m_Count = 100;
        m_LargestCount = 100;
        // As most hosts begin: a frame to draw into and the clip's length.
        Record({Call::Kind::Frame, 64, 36, 1});
        Call duration{Call::Kind::Duration};
        duration.Seconds = m_Duration = m_In.Pick(kDurations);
        Record(duration);
    }

    void Record(const Call& call) {
        m_Host->Apply(call);
        m_Recipe.push_back(call);
        m_History.push_back(Describe(call));
        if (call.What == Call::Kind::EffectType || call.What == Call::Kind::Settings ||
            call.What == Call::Kind::Description)
            NoteCount();
    }

    // Seeks and renders bring the engine up when it is not yet: the oracle does it there too.
    void BringUpMayHappen() {
        if (m_Recipe.empty() || m_Recipe.back().What != Call::Kind::Initialize)
            m_Recipe.push_back({Call::Kind::Initialize});
    }

    void NoteCount() {
        EffectSettings s;
        m_Host->Engine().GetSettings(&s);
        m_Count = std::max(1, s.ParticleCount);
        m_LargestCount = std::max(m_LargestCount, std::min(m_Count, kMaxCount)); // a larger one is folded at once
    }

    Call FoldedCount() {
        Call call{Call::Kind::Settings};
        m_Host->Engine().GetSettings(&call.Settings);
        call.Settings.ParticleCount = m_Count % (kMaxCount + 1);
        return call;
    }

    Call SettingsCall() {
        Call call{Call::Kind::Settings};
        EffectSettings& s = call.Settings;
        m_Host->Engine().GetSettings(&s); // a host edits what it got back
        const uint8_t fields = m_In.Byte();
        if (fields & 1) s.ParticleCount = m_In.Pick(kCounts);
        if (fields & 2) s.Size = m_In.Pick(kFloats);
        if (fields & 4) s.PositionX = m_In.Pick(kFloats);
        if (fields & 8) s.PositionY = m_In.Pick(kFloats);
        if (fields & 16) s.TextureCount = m_In.Pick(kTextureCounts);
        if (fields & 32) s.Texture0 = TextureName();
        if (fields & 64) s.Texture1 = TextureName();
        if (fields & 128) s.Texture2 = TextureName();
        // Counts above what an input can afford to seek and draw are folded below it.
        if (s.ParticleCount > kMaxCount) s.ParticleCount %= kMaxCount + 1;
        return call;
    }

    // Names live for the whole process, as the header asks of a host.
    const wchar_t* TextureName() { return kTextureNames[m_In.Byte() % std::size(kTextureNames)]; }

    Call FrameCall() {
        Call call{Call::Kind::Frame, m_In.Pick(kSides), m_In.Pick(kSides), 1};
        call.A = std::min<int32_t>(call.A, kMaxFramePixels);
        if (call.A > 0 && call.B > 0 && int64_t(call.A) * call.B > kMaxFramePixels)
            call.B = int32_t(kMaxFramePixels / call.A);
        call.C = (call.A > 0 && call.B > 0 && (m_In.Byte() & 3) != 0) ? 1 : 0;
        return call;
    }

    Call PathCall() {
        Call call{Call::Kind::Path, (m_In.Byte() & 1) ? lumivo::PATH_SMOOTH : lumivo::PATH_LINEAR};
        const int32_t count = std::clamp<int32_t>(m_In.Pick(kPathCounts), 0, 8);
        const double start = m_In.Pick(kTimes), step = m_In.Pick(kPathSteps);
        for (int32_t i = 0; i < count; ++i)
            call.Keys.push_back({start + step * i, m_In.Pick(kFloats), m_In.Pick(kFloats)});
        return call;
    }

    double NextTime() {
        const double around = std::isfinite(m_Duration) && m_Duration > 0 ? m_Duration : 10.0;
        double t = 0.0;
        switch (m_In.Byte() % 4) {
        case 0:
            t = m_In.Pick(kTimes);
            break;
        case 1:
            t = m_Time + m_In.Pick(kSteps);
            break;
        case 2:
            t = around + m_In.Pick(kFromDuration);
            break;
        case 3: // elsewhere in the previous time's tick, as frames of a high rate fall
            t = (std::floor(m_Time / kTick) + m_In.Pick(kWithinTick)) * kTick;
            break;
        }
        if ((m_In.Byte() & 7) == 0) t = t * 2.0 + 1.0; // later cycles of a loop
        m_Time = t;
        return t;
    }

    bool Afford() {
        const double cost = double(std::max<int64_t>(1, m_Host->Area())) * m_LargestCount;
        if (cost > m_DrawLeft) return false;
        m_DrawLeft -= cost;
        return true;
    }

    // The frame at t after everything this engine went through, against the frame of a
    // fresh engine given only the state-setting calls and one seek.
    void CheckFrame(double t) {
        // A time that names no moment changes nothing, by the header's promise: no frame
        // of its own to compare.
        if (!std::isfinite(t) || m_Host->Area() == 0 || m_Checks >= kMaxChecks || !Afford() || !Afford()) {
            BringUpMayHappen();
            Note("SeekTo", t);
            m_Host->Engine().SeekTo(t);
            return;
        }
        ++m_Checks;
        BringUpMayHappen();
        const std::vector<uint8_t> background = m_Host->Pixels();
        Note("checked SeekTo", t);
        m_Host->Engine().SeekTo(t);
        m_Host->Engine().Render();

        Host fresh;
        for (const Call& call : m_Recipe)
            fresh.Apply(call);
        if (fresh.Pixels().size() != background.size()) Host::Fail("the oracle's frame differs in size");
        std::copy(background.begin(), background.end(), fresh.Pixels().begin());
        fresh.Engine().SeekTo(t);
        fresh.Engine().Render();
        if (fresh.Pixels() == m_Host->Pixels()) return;

        size_t differing = 0;
        for (size_t i = 0; i < background.size(); ++i)
            differing += fresh.Pixels()[i] != m_Host->Pixels()[i];
        std::fprintf(stderr, "the frame at t = %.17g differs in %zu bytes from a fresh engine given:\n", t, differing);
        for (const Call& call : m_Recipe)
            std::fprintf(stderr, "  %s\n", Describe(call).c_str());
        std::fprintf(stderr, "while the engine went through:\n");
        for (const std::string& line : m_History)
            std::fprintf(stderr, "  %s\n", line.c_str());
        Host::Fail("a frame depends on the engine's history");
    }

    void Note(const char* what, double t) {
        char line[64];
        std::snprintf(line, sizeof(line), std::isnan(t) ? "%s()" : "%s(%.17g)", what, t);
        m_History.push_back(line);
    }

    Reader& m_In;
    std::unique_ptr<Host> m_Host;
    std::vector<Call> m_Recipe;
    std::vector<std::string> m_History; // every call, for a failure's report
    double m_Duration = 0.0, m_Time = 0.0;
    int32_t m_Count = 100, m_LargestCount = 100;
    double m_DrawLeft = kDrawBudget;
    int m_Checks = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    Session session(in);
    session.Run();
    return 0;
}
