// Test harness: loads a built frei0r plugin with dlopen, as hosts do, and drives its entry
// points; plus frame helpers shared by the plugin tests.
#ifndef LUMIVO_TESTS_FREI0R_PLUGINHARNESS_H
#define LUMIVO_TESTS_FREI0R_PLUGINHARNESS_H

#include <frei0r.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumivo::frei0r::test {

using Frame = std::vector<uint32_t>;

// Parameter positions, as hosts address them.
enum ParamIndex : int {
    kPreset = 0,
    kMilliseconds,
    kDuration,
    kCount,
    kSize,
    kX,
    kY,
    kTexture0,
    kTexture1,
    kTexture2,
    kPath,
    kPathSmooth,
    kAmount,
    kScale,
    kOffsetX,
    kOffsetY,
    kPreroll,
};

// Preset values of the "preset" parameter: index / 6.
inline double PresetValue(int index) { return index / 6.0; }

class Frei0rPlugin {
  public:
    explicit Frei0rPlugin(const std::string& path);
    ~Frei0rPlugin();
    Frei0rPlugin(const Frei0rPlugin&) = delete;
    Frei0rPlugin& operator=(const Frei0rPlugin&) = delete;

    bool Loaded() const { return m_Handle != nullptr; }
    const std::string& Error() const { return m_Error; }

    int (*Init)() = nullptr;
    void (*Deinit)() = nullptr;
    void (*GetPluginInfo)(f0r_plugin_info_t*) = nullptr;
    void (*GetParamInfo)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*Construct)(unsigned int, unsigned int) = nullptr;
    void (*Destruct)(f0r_instance_t) = nullptr;
    void (*SetParamValue)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*GetParamValue)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*Update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;

  private:
    void* m_Handle = nullptr;
    std::string m_Error;
};

// The filter and the source plugin of this build, loaded once per test process.
Frei0rPlugin& FilterPlugin();
Frei0rPlugin& SourcePlugin();

// One plugin instance, destroyed with the object.
class Instance {
  public:
    Instance(Frei0rPlugin& plugin, unsigned int width, unsigned int height);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool Valid() const { return m_Instance != nullptr; }
    Instance& Set(int index, double value);
    Instance& Set(int index, const char* text);
    double GetDouble(int index);
    std::string GetString(int index);
    // The frame at host time `time` over `input` (null: none, as a source gets).
    Frame Render(double time, const Frame* input);
    // One update with the host's own buffers, as a host that hands out parts of its frames does.
    void Update(double time, const uint32_t* input, uint32_t* output);

  private:
    Frei0rPlugin& m_Plugin;
    f0r_instance_t m_Instance;
    unsigned int m_Width;
    unsigned int m_Height;
};

// A background with varied colour and alpha, so that any byte the plugin should keep but
// changes shows.
Frame PatternFrame(unsigned int width, unsigned int height);
Frame SolidFrame(unsigned int width, unsigned int height, uint32_t pixel);

struct FrameDiff {
    size_t Changed = 0;
    size_t Unchanged = 0;
};
FrameDiff Compare(const Frame& before, const Frame& after);

// Byte-identical frames; on failure names how many pixels differ and the first of them.
::testing::AssertionResult SameFrame(const Frame& expected, const Frame& actual, unsigned int width);

// A message drawn into the frame where the effect would be: a band at the top changed, every
// pixel below it the input's (no particles).
::testing::AssertionResult IsMessageOver(const Frame& input, const Frame& actual, unsigned int width);

// The directory the built plugins are in, for hosts' FREI0R_PATH.
std::string PluginDir();

// The media directory of this build and whether a file exists there.
std::string MediaDir();
bool MediaFileExists(const std::string& name);

} // namespace lumivo::frei0r::test

#endif
