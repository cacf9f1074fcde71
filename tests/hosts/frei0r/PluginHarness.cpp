// Loading the built plugins and driving their instances for the tests.
#include "PluginHarness.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

namespace lumivo::frei0r::test {
namespace {

// Adds each absent name to the error instead of stopping, so one failed load reports every missing
// entry point.
template <typename Fn> void Bind(void* handle, const char* name, Fn& target, std::string& error) {
    target = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!target) error += std::string(" missing ") + name;
}

} // namespace

Frei0rPlugin::Frei0rPlugin(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here rather than midway through a test. RTLD_LOCAL
    // keeps the identically named f0r_ functions of the two plugins apart.
    m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_Handle) {
        const char* error = dlerror();
        // dlerror may return null, which a std::string must not be built from; the path stands in
        // for it.
        m_Error = error ? error : path;
        return;
    }
    Bind(m_Handle, "f0r_init", Init, m_Error);
    Bind(m_Handle, "f0r_deinit", Deinit, m_Error);
    Bind(m_Handle, "f0r_get_plugin_info", GetPluginInfo, m_Error);
    Bind(m_Handle, "f0r_get_param_info", GetParamInfo, m_Error);
    Bind(m_Handle, "f0r_construct", Construct, m_Error);
    Bind(m_Handle, "f0r_destruct", Destruct, m_Error);
    Bind(m_Handle, "f0r_set_param_value", SetParamValue, m_Error);
    Bind(m_Handle, "f0r_get_param_value", GetParamValue, m_Error);
    Bind(m_Handle, "f0r_update", Update, m_Error);
    // An incomplete plugin is unloaded, and the null handle makes Loaded() false and the
    // destructor skip Deinit. Pointers already bound now dangle, so check Loaded() before calling
    // through them.
    if (!m_Error.empty()) {
        dlclose(m_Handle);
        m_Handle = nullptr;
        return;
    }
    Init();
}

Frei0rPlugin::~Frei0rPlugin() {
    if (!m_Handle) return;
    // Deinit is code inside the library, so it has to run before dlclose unmaps it.
    Deinit();
    dlclose(m_Handle);
}

Frei0rPlugin& FilterPlugin() {
    static Frei0rPlugin plugin(LUMIVO_FREI0R_FILTER_PATH);
    return plugin;
}

Frei0rPlugin& SourcePlugin() {
    static Frei0rPlugin plugin(LUMIVO_FREI0R_SOURCE_PATH);
    return plugin;
}

// A plugin that did not load gives a null instance, so Valid() covers both that and a Construct
// that returned null.
Instance::Instance(Frei0rPlugin& plugin, unsigned int width, unsigned int height)
    : m_Plugin(plugin), m_Instance(plugin.Loaded() ? plugin.Construct(width, height) : nullptr), m_Width(width),
      m_Height(height) {}

Instance::~Instance() {
    if (m_Instance) m_Plugin.Destruct(m_Instance);
}

Instance& Instance::Set(int index, double value) {
    m_Plugin.SetParamValue(m_Instance, &value, index);
    return *this;
}

Instance& Instance::Set(int index, const char* text) {
    // The plugin receives the address of this pointer, not the text itself. A null text therefore
    // arrives as a valid address holding null.
    f0r_param_string value = const_cast<char*>(text);
    m_Plugin.SetParamValue(m_Instance, &value, index);
    return *this;
}

double Instance::GetDouble(int index) {
    // A marker no test expects, so a getter that writes nothing is noticed.
    double value = -12345.0;
    m_Plugin.GetParamValue(m_Instance, &value, index);
    return value;
}

std::string Instance::GetString(int index) {
    f0r_param_string value = nullptr;
    m_Plugin.GetParamValue(m_Instance, &value, index);
    // Keeps a null string distinct from an empty one.
    return value ? std::string(value) : std::string("<null>");
}

Frame Instance::Render(double time, const Frame* input) {
    // Filled with a marker so that a plugin that writes nothing is caught.
    Frame out(static_cast<size_t>(m_Width) * m_Height, 0xDEADBEEFu);
    // The input's size is not checked here: it must hold at least width * height pixels.
    m_Plugin.Update(m_Instance, time, input ? input->data() : nullptr, out.data());
    return out;
}

void Instance::Update(double time, const uint32_t* input, uint32_t* output) {
    m_Plugin.Update(m_Instance, time, input, output);
}

Frame PatternFrame(unsigned int width, unsigned int height) {
    Frame frame(static_cast<size_t>(width) * height);
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            // At x = 10, y = 3: b = 73, g = 15, r = 9 and a = 128 + 13 = 141, packed as
            // 0x8D090F49. Alpha stays within 128 to 255.
            const uint32_t b = (x * 7u + y) & 0xFFu;
            const uint32_t g = (y * 5u) & 0xFFu;
            const uint32_t r = (x ^ y) & 0xFFu;
            const uint32_t a = 128u + ((x + y) & 0x7Fu);
            frame[static_cast<size_t>(y) * width + x] = b | (g << 8) | (r << 16) | (a << 24);
        }
    }
    return frame;
}

Frame SolidFrame(unsigned int width, unsigned int height, uint32_t pixel) {
    return Frame(static_cast<size_t>(width) * height, pixel);
}

FrameDiff Compare(const Frame& before, const Frame& after) {
    FrameDiff diff;
    // Only the common length is compared, so for frames of unequal size the two counts add up to
    // the shorter one.
    const size_t n = before.size() < after.size() ? before.size() : after.size();
    for (size_t i = 0; i < n; ++i)
        (before[i] == after[i] ? diff.Unchanged : diff.Changed)++;
    return diff;
}

::testing::AssertionResult SameFrame(const Frame& expected, const Frame& actual, unsigned int width) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " vs " << actual.size();
    size_t differing = 0, first = 0;
    // Walking backwards leaves the lowest differing index in first. Testing before the decrement
    // ends the unsigned loop at zero and skips empty frames.
    for (size_t i = expected.size(); i-- > 0;)
        if (expected[i] != actual[i]) ++differing, first = i;
    if (differing == 0) return ::testing::AssertionSuccess();
    char pixels[64];
    std::snprintf(pixels, sizeof pixels, "%08X, got %08X", expected[first], actual[first]);
    return ::testing::AssertionFailure() << differing << " pixels differ, first at (" << first % width << ", "
                                         << first / width << "): expected " << pixels;
}

::testing::AssertionResult IsMessageOver(const Frame& input, const Frame& actual, unsigned int width) {
    if (input.size() != actual.size() || width == 0) return ::testing::AssertionFailure() << "sizes differ";
    // The band of a small frame: seven rows of glyphs and their margins at scale 1.
    const size_t bandEnd = size_t{16} * width;
    // With a width of 160 the band ends at index 2560, so pixel (0, 16) is the first that must not
    // change. A frame of 16 rows or fewer lies wholly inside the band.
    size_t inBand = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (input[i] == actual[i]) continue;
        if (i >= bandEnd)
            return ::testing::AssertionFailure()
                   << "pixel (" << i % width << ", " << i / width << ") changed below the band";
        ++inBand;
    }
    if (inBand == 0) return ::testing::AssertionFailure() << "no message drawn";
    return ::testing::AssertionSuccess();
}

std::string PluginDir() { return LUMIVO_FREI0R_PLUGIN_DIR; }

std::string MediaDir() { return LUMIVO_TEST_MEDIA_DIR; }

bool MediaFileExists(const std::string& name) {
    struct stat info {};
    // st_mode is read only once stat has succeeded. A directory of that name does not count, while
    // a link to a regular file does.
    return stat((MediaDir() + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace lumivo::frei0r::test
