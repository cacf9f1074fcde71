// The settings' names, ranges and checks: one table row per number, used by the defaults, the
// properties view and the checks alike.
#include "SourceSettings.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "PresetNames.h"

namespace lumivo::obs {
namespace {

// These strings are the keys under which OBS stores the values. Renaming one makes values already
// saved under the old key unreachable, so the default would apply instead.
constexpr const char* kPreset = "preset";
constexpr const char* kRestart = "restart_on_show";
constexpr const char* kStatus = "status";

// One number setting. low and high serve twice, as the limits of the control in the properties
// view and as the inclusive limits in CheckSettings; field says which member of SourceSettings the
// value is read into.
struct NumberRow {
    const char* name;  // in the scene collection
    const char* label; // locale key
    double low, high, step, fallback;
    const char* suffix;
    bool slider;
    double SourceSettings::*field;
};

// A row added here gets its default, control, reading and range check without further code, but
// needs a member in SourceSettings to point to. Row order is both the order of the controls and
// the order in which CheckSettings looks for a fault.
const std::array<NumberRow, 6>& Rows() {
    static const std::array<NumberRow, 6> rows = {{
        {"amount", "Amount", 0.0, 1000.0, 5.0, 100.0, " %", true, &SourceSettings::amount},
        {"size", "Size", 10.0, 400.0, 5.0, 100.0, " %", true, &SourceSettings::size},
        {"offset_x", "OffsetX", -1.0, 1.0, 0.01, 0.0, "", true, &SourceSettings::offsetX},
        {"offset_y", "OffsetY", -1.0, 1.0, 0.01, 0.0, "", true, &SourceSettings::offsetY},
        {"loop_seconds", "Loop", 0.0, 3600.0, 0.5, 0.0, " s", false, &SourceSettings::loopSeconds},
        {"speed", "Speed", 0.25, 4.0, 0.05, 1.0, " x", true, &SourceSettings::speed},
    }};
    return rows;
}

constexpr const char* kThreads = "threads";
constexpr int kMaxThreads = 4;
constexpr int kDefaultThreads = 4;

std::string Format(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

// Defaults are kept apart from set values in obs_data: the getters in ReadSettings return them for
// as long as nothing was stored under the key.
void SetDefaults(obs_data_t* data) {
    obs_data_set_default_int(data, kPreset, SourceSettings{}.preset);
    for (const NumberRow& row : Rows())
        obs_data_set_default_double(data, row.name, row.fallback);
    obs_data_set_default_bool(data, kRestart, SourceSettings{}.restartOnShow);
    obs_data_set_default_int(data, kThreads, kDefaultThreads);
}

// Reads without refusing anything. A preset or thread count out of range becomes a marker, -1 or
// 0, and the numbers are taken as they are; CheckSettings must pass the result before MakeRecipe
// uses it.
SourceSettings ReadSettings(obs_data_t* data) {
    SourceSettings settings;
    const long long preset = obs_data_get_int(data, kPreset);
    // The range is tested on the 64-bit value, before narrowing: 4294967296 cast to int first
    // would usually turn into 0 and pass as a valid preset.
    settings.preset = preset >= 0 && preset < host::kPresetCount ? static_cast<int>(preset) : -1;
    for (const NumberRow& row : Rows())
        settings.*row.field = obs_data_get_double(data, row.name);
    settings.restartOnShow = obs_data_get_bool(data, kRestart);
    const long long threads = obs_data_get_int(data, kThreads);
    settings.threads = threads >= 1 && threads <= kMaxThreads ? static_cast<int>(threads) : 0;
    return settings;
}

// Reports the first fault found, in the order preset, table rows, threads.
std::string CheckSettings(const SourceSettings& settings) {
    if (settings.preset < 0) return "the preset is not one of " + host::PresetList();
    for (const NumberRow& row : Rows()) {
        const double value = settings.*row.field;
        // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
        // refused as well.
        if (!(value >= row.low && value <= row.high))
            return std::string(row.name) + " " + Format(value) + " is outside " + Format(row.low) + " to " +
                   Format(row.high);
    }
    if (settings.threads == 0) return "threads must be 1 to " + std::to_string(kMaxThreads);
    return {};
}

obs_properties_t* MakeProperties(const std::string& status, bool isError) {
    obs_properties_t* properties = obs_properties_create();
    // First, where a problem is seen without scrolling.
    if (!status.empty()) {
        obs_property_t* info = obs_properties_add_text(properties, kStatus, status.c_str(), OBS_TEXT_INFO);
        obs_property_text_set_info_type(info, isError ? OBS_TEXT_INFO_ERROR : OBS_TEXT_INFO_NORMAL);
    }
    // The integer format makes OBS store the chosen item's index as a number, which is what
    // ReadSettings fetches with obs_data_get_int.
    obs_property_t* preset = obs_properties_add_list(properties, kPreset, obs_module_text("Preset"),
                                                     OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    for (int i = 0; i < host::kPresetCount; ++i)
        obs_property_list_add_int(preset, std::string(host::PresetName(i)).c_str(), i);
    for (const NumberRow& row : Rows()) {
        obs_property_t* property =
            row.slider ? obs_properties_add_float_slider(properties, row.name, obs_module_text(row.label), row.low,
                                                         row.high, row.step)
                       : obs_properties_add_float(properties, row.name, obs_module_text(row.label), row.low, row.high,
                                                  row.step);
        obs_property_float_set_suffix(property, row.suffix);
    }
    obs_properties_add_bool(properties, kRestart, obs_module_text("RestartOnShow"));
    obs_property_t* threads =
        obs_properties_add_int_slider(properties, kThreads, obs_module_text("Threads"), 1, kMaxThreads, 1);
    obs_property_set_long_description(threads, obs_module_text("Threads.Description"));
    return properties;
}

// Scales the preset's own values instead of replacing them, so the same percentages suit presets
// of different density. The speed and restartOnShow settings are not part of the recipe. Width and
// height must be positive, since both are divided by their common divisor.
Recipe MakeRecipe(const host::EngineLibrary& library, const SourceSettings& settings, int width, int height) {
    EffectSettings own;
    // For 1920 x 1080 the divisor is 120, which gives the aspect 16:9.
    const int divisor = std::gcd(width, height);
    const std::pair<int, int> aspect{width / divisor, height / divisor};
    // Must come before the arithmetic below, which reads the preset's count, size and position
    // from own.
    host::OpenPreset(library, settings.preset, aspect, own);

    Recipe recipe;
    host::EngineRecipe& engine = recipe.engine;
    engine.preset = settings.preset;
    engine.width = width;
    engine.height = height;
    engine.aspect = aspect;
    engine.duration = settings.loopSeconds;
    // With 250 particles of the preset's own and an amount of 50 percent this is lround(125.0), so
    // 125; an amount of 0 gives no particles.
    engine.count = static_cast<int>(std::lround(own.ParticleCount * settings.amount / 100.0));
    engine.particleSize = static_cast<float>(own.Size * settings.size / 100.0);
    engine.position = {static_cast<float>(own.PositionX + settings.offsetX),
                       static_cast<float>(own.PositionY + settings.offsetY)};
    recipe.threads = settings.threads;
    return recipe;
}

} // namespace lumivo::obs
