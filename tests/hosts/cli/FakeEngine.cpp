// A stand-in engine library for testing lumivo-render on its own: it implements the
// public interface, writes every call it receives (with its values) to the file named
// by LUMIVO_FAKE_LOG, fails Initialize with the code in LUMIVO_FAKE_INIT_RESULT, and
// "renders" by painting one white 4x4 block whose column follows the time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#define LUMIVO_BUILDING_LIBRARY
#include "lumivo/ILumivoEngine.h"

namespace {

// Append mode lets several engines, one after another, add to the same file. Without the variable
// m_File stays null and each call does nothing, so the engine also runs unlogged.
class Log {
  public:
    Log() {
        if (const char* path = std::getenv("LUMIVO_FAKE_LOG")) m_File = std::fopen(path, "a");
    }
    ~Log() {
        if (m_File) std::fclose(m_File);
    }
    template <typename... Args> void Line(const char* format, Args... args) {
        if (!m_File) return;
        std::fprintf(m_File, format, args...);
        std::fputc('\n', m_File);
        // Flushed line by line so that the calls made before a crash are still in the file.
        std::fflush(m_File);
    }

  private:
    FILE* m_File = nullptr;
};

// A null pointer gives an empty string, so unset textures can be logged, and each unit outside
// ASCII becomes one '?'.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

// The settings hold only a pointer to the name, so it needs static storage to outlive
// SetEffectType.
const wchar_t kPresetTexture[] = L"particle-2.bmp";

class FakeEngine final : public ILumivoEngine {
  public:
    void SetOutputFrame(unsigned char* pixels, int32_t width, int32_t height, int32_t extra) override {
        // The buffer stays the caller's and is written to in Render, so it must live until the
        // last Render or until another frame is set.
        m_Pixels = pixels;
        m_Width = width;
        m_Height = height;
        // The pointer is logged as 1 or 0, because an address would differ from run to run.
        m_Log.Line("SetOutputFrame %d %d %d %d", pixels ? 1 : 0, width, height, extra);
    }
    void SetEffectType(int32_t type) override {
        m_Log.Line("SetEffectType %d", type);
        // Starting from fresh settings drops whatever an earlier SetSettings left. The count then
        // tells the presets apart in the log: type 4 gives 1004.
        m_Settings = EffectSettings();
        m_Settings.ParticleCount = 1000 + type;
        m_Settings.Size = 20.0f;
        m_Settings.PositionX = 0.5f;
        m_Settings.PositionY = 0.25f;
        m_Settings.Texture0 = kPresetTexture;
    }
    void SetSettings(const EffectSettings* s) override {
        m_Settings = *s;
        m_Log.Line("SetSettings %d %.3f %.3f %.3f %d %s|%s|%s", s->ParticleCount, s->Size, s->PositionX, s->PositionY,
                   s->TextureCount, Narrow(s->Texture0).c_str(), Narrow(s->Texture1).c_str(),
                   Narrow(s->Texture2).c_str());
    }
    void GetSettings(EffectSettings* s) override {
        *s = m_Settings;
        m_Log.Line("GetSettings");
    }
    void SetAspectRatio(int32_t x, int32_t y) override { m_Log.Line("SetAspectRatio %d %d", x, y); }
    void SetDuration(double seconds) override {
        m_Duration = seconds;
        m_Log.Line("SetDuration %.3f", seconds);
    }
    double GetDuration() override { return m_Duration; }
    LumivoResult Initialize() override {
        m_Log.Line("Initialize");
        // The code is read as hexadecimal, with or without a leading 0x.
        if (const char* code = std::getenv("LUMIVO_FAKE_INIT_RESULT"))
            return static_cast<LumivoResult>(std::strtoul(code, nullptr, 16));
        return lumivo::S_OK;
    }
    void SeekTo(double seconds) override {
        m_Time = seconds;
        m_Log.Line("SeekTo %.4f", seconds);
    }
    void Render() override {
        m_Log.Line("Render");
        // A frame smaller than the block is left untouched, which also keeps the divisor in the
        // next line at 1 or more.
        if (!m_Pixels || m_Width < 4 || m_Height < 4) return;
        // The block moves ten columns a second and wraps before it would cross the right edge: in
        // a frame 64 wide, 1.5 s gives column 15 and 7 s gives 70 % 61 = 9.
        const int x0 = static_cast<int>(m_Time * 10.0) % (m_Width - 3);
        // Sixteen bytes are four pixels of four bytes, so alpha becomes 255 too. Nothing else is
        // cleared, and earlier blocks stay unless the caller wipes the buffer.
        for (int y = 0; y < 4; ++y)
            std::memset(m_Pixels + (static_cast<size_t>(y) * m_Width + x0) * 4, 255, 16);
    }
    // The answer is 4:3 whatever SetAspectRatio was given.
    void GetAspectRatio(int32_t* x, int32_t* y) override {
        *x = 4;
        *y = 3;
    }
    // Settings, time and the output frame all survive a reset.
    void Reset() override { m_Log.Line("Reset"); }

  private:
    Log m_Log;
    EffectSettings m_Settings;
    unsigned char* m_Pixels = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    double m_Duration = 0.0;
    double m_Time = 0.0;
};

} // namespace

extern "C" {
// Each call makes a separate engine with its own log handle, which the caller hands back through
// ReleaseLumivoEngine.
LUMIVO_API ILumivoEngine* GetLumivoEngine() { return new FakeEngine(); }
LUMIVO_API int32_t ReleaseLumivoEngine(ILumivoEngine* engine) {
    delete engine;
    return 0;
}
}
