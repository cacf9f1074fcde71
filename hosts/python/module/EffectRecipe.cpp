// Checks of a script's values and the engine's set-up from them.
#include "EffectRecipe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <system_error>

#include "ImageCheck.h"
#include "ModulePaths.h"
#include "PathText.h"
#include "PresetNames.h"
#include "base/Utf8.h"

namespace lumivo::python {
namespace {

// Positions and sizes past these are far off the canvas or cover it many times over.
constexpr double kMaxPositionFraction = 100.0;
constexpr double kMaxParticleSize = 10000.0;
// The engine's canvas is 1000 * x / y units wide and must fit 32 bits.
constexpr long long kMaxAspectTerm = 2000000;

// Marked noreturn so that a check may end with this call and need no return value after it.
// pybind11 turns the exception into a ValueError.
[[noreturn]] void Refuse(const std::string& message) { throw std::invalid_argument(message); }

// For messages: six significant digits, so 1234567 reads as 1.23457e+06, and NaN and infinity come
// out as words.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The engine drops an image it cannot decode without a word and draws flat squares: decode
// it here first, with the engine's own decoder, and refuse it with the reason.
void CheckImage(const std::string& name, const std::filesystem::path& path) {
    if (const auto problem = host::ImageProblem(path.string())) Refuse("image " + name + ": " + *problem);
}

// A texture slot may hold a null pointer, which must not reach the conversion to UTF-8.
const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : EffectSettings::EmptyName(); }

// The preset's own image, from the media directories; the engine's own search looks only
// beside the executable (here the Python interpreter) and the current directory.
std::wstring ResolvePresetImage(const std::wstring& name, const std::vector<std::filesystem::path>& media) {
    // The lossy conversions let a name with invalid characters still be searched for and named in
    // the message, rather than fail here.
    const std::string narrow = text::WideToUtf8Lossy(name);
    for (const auto& directory : media) {
        // Directories are tried in the order given and the first match wins, so the order of the
        // media list decides between two images of the same name.
        if (const auto found = host::FindInDirectory(directory, narrow)) return text::Utf8ToWideLossy(found->string());
    }
    std::string looked;
    for (const auto& directory : media)
        looked += (looked.empty() ? "" : ", ") + directory.string();
    throw std::runtime_error("the preset's particle image " + narrow + " is missing from the package (looked in " +
                             (looked.empty() ? std::string("no media directory") : looked) + ")");
}

} // namespace

// Names and indices end in the same int, so the rest of the recipe need not know which form the
// script used.
int CheckedPreset(std::string_view name) {
    if (const auto index = host::FindPreset(name)) return *index;
    Refuse("unknown preset '" + std::string(name) + "'; choose one of " + host::PresetList() + " or an index 0 to 6");
}

int CheckedPreset(long long index) {
    // Tested as long long before the cast, so that a huge index cannot wrap round into the valid
    // range.
    if (index < 0 || index >= host::kPresetCount)
        Refuse("preset index " + std::to_string(index) + " is out of range; choose 0 to 6 or one of " +
               host::PresetList());
    return static_cast<int>(index);
}

std::pair<int, int> CheckedSize(long long width, long long height) {
    if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide)
        Refuse("size must be (width, height) with each side from 1 to " + std::to_string(kMaxFrameSide) + ", not (" +
               std::to_string(width) + ", " + std::to_string(height) + ")");
    return {static_cast<int>(width), static_cast<int>(height)};
}

// NaN and infinity are refused by isfinite, negative values by the second test. Zero passes and
// stands for no looping.
double CheckedDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        Refuse("duration must be a finite number of seconds, 0 or more (0: no looping), not " + Number(seconds));
    return seconds;
}

double CheckedTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        Refuse("the time must be a finite number of seconds, 0 or more, not " + Number(seconds));
    return seconds;
}

double CheckedPreroll(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        Refuse("preroll must be a finite number of seconds, 0 or more (0: the effect starts at 0), not " +
               Number(seconds));
    return seconds;
}

int CheckedCount(long long count) {
    // Zero is a valid count and is not the same as an unset one, which leaves the preset's own
    // count in place.
    if (count < 0 || count > kMaxParticleCount)
        Refuse("count must be from 0 to " + std::to_string(kMaxParticleCount) + ", not " + std::to_string(count));
    return static_cast<int>(count);
}

float CheckedParticleSize(double size) {
    // NaN fails both comparisons and is therefore refused by the negation. The limit also keeps
    // the later narrowing to float within range.
    if (!(size >= 0.0 && size <= kMaxParticleSize))
        Refuse("particle_size must be from 0 to " + Number(kMaxParticleSize) + " canvas units, not " + Number(size));
    return static_cast<float>(size);
}

std::pair<float, float> CheckedPosition(double x, double y) {
    // Infinity exceeds the limit and NaN compares false, so this one condition also guarantees
    // finite values. Positions outside 0 to 1 are allowed and put the emitter beyond the frame's
    // edge.
    if (!(std::fabs(x) <= kMaxPositionFraction && std::fabs(y) <= kMaxPositionFraction))
        Refuse("position must be (x, y) as fractions of the frame, (0.5, 0.5) the centre, each within +-" +
               Number(kMaxPositionFraction) + ", not (" + Number(x) + ", " + Number(y) + ")");
    return {static_cast<float>(x), static_cast<float>(y)};
}

std::pair<int, int> CheckedAspect(long long x, long long y) {
    // At the extreme of 2000000 to 1 the canvas is 1000 * 2000000 = 2000000000 units wide, just
    // below the 32-bit limit of 2147483647.
    if (x < 1 || y < 1 || x > kMaxAspectTerm || y > kMaxAspectTerm)
        Refuse("aspect must be (x, y) with whole numbers from 1 to " + std::to_string(kMaxAspectTerm) +
               ", for example (16, 9), not (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    return {static_cast<int>(x), static_cast<int>(y)};
}

void CheckPathKeyCount(size_t count) {
    if (count == 0 || count > size_t(lumivo::PATH_MAX_KEYS))
        Refuse("a path has 1 to " + std::to_string(lumivo::PATH_MAX_KEYS) + " keys (t, x, y), not " +
               std::to_string(count) + " (None: no path)");
}

// Takes the keys by value and hands the same ones back, neither sorted nor otherwise changed; a
// wrong order is refused rather than repaired.
std::vector<LumivoPathKey> CheckedPath(std::vector<LumivoPathKey> keys) {
    CheckPathKeyCount(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const LumivoPathKey& key = keys[i];
        // Keys are counted from 1 in messages.
        const std::string which = "path key " + std::to_string(i + 1);
        if (!std::isfinite(key.Time) || !std::isfinite(key.X) || !std::isfinite(key.Y))
            Refuse(which + " is not three finite numbers (t, x, y)");
        // Equal times are refused too: with times 0, 1, 1 the message names path key 3. The finite
        // test above has to come first, as a comparison with NaN would not give a meaningful
        // reason.
        if (i > 0 && !(keys[i - 1].Time < key.Time))
            Refuse(which + " does not come after the key before it: times must increase");
    }
    return keys;
}

std::vector<LumivoPathKey> ParsedPath(std::string_view text) {
    std::string error;
    std::vector<LumivoPathKey> keys = host::ParsePathText(text, &error);
    // An empty result is the parser's sign of failure, and the reason is then in error. A path
    // text therefore cannot stand for "no path".
    if (keys.empty()) Refuse("path: " + error);
    return keys;
}

std::filesystem::path ResolveUserImage(const std::string& name, const std::vector<std::filesystem::path>& media) {
    std::wstring wide;
    if (name.empty()) Refuse("an image file name is empty");
    // The system would end the name at the first zero byte and open another file.
    if (name.find('\0') != std::string::npos) Refuse("an image file name contains a zero byte");
    // The conversion serves as a validity test; the search below goes on with the UTF-8 name.
    if (!text::Utf8ToWide(name, &wide)) Refuse("the image file name is not valid UTF-8");
    std::error_code error;
    if (const auto found = host::FindMedia(name, media)) {
        // Checked before the path is accepted, so a broken image is reported when the script names
        // it and not at the first render.
        CheckImage(name, found->path);
        const std::filesystem::path absolute = std::filesystem::absolute(found->path, error);
        // When the absolute form cannot be worked out, for instance because the current directory
        // is gone, the path as found is still usable for now.
        return error ? found->path : absolute;
    }
    // A directory, a device or a pipe by that name: the decoder's check says which.
    if (std::filesystem::exists(name, error)) CheckImage(name, name);
    std::string looked = "the current directory";
    // A name with a slash is not looked for in the media directories, so the message must not
    // claim that they were searched.
    if (name.find('/') == std::string::npos) {
        for (const auto& directory : media)
            looked += ", " + directory.string();
    }
    throw ImageNotFound("image not found: " + name + " (looked in " + looked + ")", name);
}

// An explicit aspect is passed on unreduced. Otherwise the frame size is reduced: 1280 x 720 has
// the divisor 80 and gives 16:9. Both sides must be positive, which CheckedSize ensures.
std::pair<int, int> EffectiveAspect(const EffectRecipe& recipe) {
    if (recipe.aspect) return *recipe.aspect;
    const int divisor = std::gcd(recipe.width, recipe.height);
    return {recipe.width / divisor, recipe.height / divisor};
}

// Opens an engine just to read the settings the preset starts with. Of the recipe, the preset and
// the aspect matter here; a count, size, position or texture the script set has no influence on
// the answer.
PresetValues QueryPreset(const host::EngineLibrary& library, const EffectRecipe& recipe) {
    EffectSettings settings;
    // The handle is kept in a variable so that the engine stays open until the texture names,
    // which settings holds as pointers, have been copied below.
    const host::EngineHandle engine = host::OpenPreset(library, recipe.preset, EffectiveAspect(recipe), settings);
    PresetValues values;
    values.count = settings.ParticleCount;
    values.particleSize = settings.Size;
    values.position = {settings.PositionX, settings.PositionY};
    const wchar_t* names[kMaxTextures] = {settings.Texture0, settings.Texture1, settings.Texture2};
    // The clamp keeps the index inside names and yields at least one entry: a count of 0 gives one
    // name, possibly empty, and a count of 5 gives three.
    for (int i = 0; i < std::clamp(settings.TextureCount, 1, kMaxTextures); ++i)
        values.textures.push_back(text::WideToUtf8Lossy(OrEmpty(names[i])));
    return values;
}

// Translates the script's recipe into the one shared by the hosts. Unset optionals are passed on
// unset, so the preset's values remain. The preroll is not handed over, as the engine recipe gets
// no field for it here.
host::PreparedEngine BringUpEngine(const host::EngineLibrary& library, const EffectRecipe& recipe,
                                   const std::vector<std::filesystem::path>& media) {
    host::EngineRecipe engine;
    engine.preset = recipe.preset;
    engine.width = recipe.width;
    engine.height = recipe.height;
    engine.aspect = EffectiveAspect(recipe);
    engine.duration = recipe.duration;
    engine.count = recipe.count;
    engine.particleSize = recipe.particleSize;
    engine.position = recipe.position;
    for (const std::filesystem::path& texture : recipe.textures)
        engine.textures.push_back(text::Utf8ToWideLossy(texture.string()));
    engine.path = recipe.path;
    engine.pathSmooth = recipe.pathSmooth;
    // Frames are attached per render.
    return host::BringUpEngine(library, engine, nullptr,
                               [&](const std::wstring& name) { return ResolvePresetImage(name, media); });
}

} // namespace lumivo::python
