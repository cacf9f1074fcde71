// The engine's set-up in host order, shared by the hosts that bring up an engine per effect.
#include "EngineSetUp.h"

#include <algorithm>
#include <cstdio>

#include "PresetNames.h"

namespace lumivo::host {
namespace {

// Takes an engine from creation to initialised. The preset's settings are read back, overlaid with
// what the recipe sets and written to the engine before Initialize; an emitter path follows
// through the library's optional extension. Settings carry texture names as raw pointers, so the
// strings live in an array that the result owns beside the engine. A throw at any step releases
// the engine through its handle.
const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : EffectSettings::EmptyName(); }

void ApplyTextures(const EngineRecipe& recipe, const PresetImageResolver& resolvePresetImage,
                   std::array<std::wstring, kTextureSlots>& names, EffectSettings& settings) {
    // The recipe's list replaces the preset's as a whole: with one texture given, slots 1 and 2
    // stay empty instead of keeping the preset's names.
    if (!recipe.textures.empty()) {
        for (size_t i = 0; i < recipe.textures.size() && i < names.size(); ++i)
            names[i] = recipe.textures[i];
        settings.TextureCount = static_cast<int32_t>(recipe.textures.size());
    } else {
        const wchar_t* own[kTextureSlots] = {settings.Texture0, settings.Texture1, settings.Texture2};
        for (int i = 0; i < kTextureSlots; ++i) {
            names[i] = OrEmpty(own[i]);
            // Only the images the effect draws with are looked for.
            const bool used = i < std::max(1, settings.TextureCount);
            // A count of 0 still resolves slot 0; a count of 2 resolves slots 0 and 1 and leaves
            // slot 2's name as it was. Empty names are skipped because the resolver is promised a
            // non-empty one.
            if (used && !names[i].empty()) names[i] = resolvePresetImage(names[i]);
        }
    }
    // These pointers hold only while the strings stay unchanged, so nothing may write to the names
    // after this.
    settings.Texture0 = names[0].c_str();
    settings.Texture1 = names[1].c_str();
    settings.Texture2 = names[2].c_str();
}

void ApplyPath(const EngineLibrary& library, ILumivoEngine& engine, const EngineRecipe& recipe) {
    ILumivoEngineExt* ext = library.Extension(&engine);
    if (!ext) throw EngineSetUpError(library.Path() + " has no emitter paths (it lacks GetLumivoEngineExt)");
    const int32_t result = ext->SetEmitterPath(recipe.path.data(), static_cast<int32_t>(recipe.path.size()),
                                               recipe.pathSmooth ? lumivo::PATH_SMOOTH : lumivo::PATH_LINEAR);
    if (result != lumivo::S_OK)
        throw EngineSetUpError("the engine refused the emitter path (" + HexResult(result) + ")");
}

} // namespace

EngineHandle OpenPreset(const EngineLibrary& library, int preset, std::pair<int, int> aspect,
                        EffectSettings& settings) {
    EngineHandle engine = library.CreateEngine();
    engine->SetEffectType(preset);
    // Before the settings are read and written back, so that positions convert through
    // the canvas the effect will use.
    engine->SetAspectRatio(aspect.first, aspect.second);
    engine->GetSettings(&settings);
    return engine;
}

PreparedEngine BringUpEngine(const EngineLibrary& library, const EngineRecipe& recipe, uint8_t* frame,
                             const PresetImageResolver& resolvePresetImage) {
    PreparedEngine prepared;
    // A short string keeps its characters inside the object, so moving it would change its
    // c_str(). On the heap the array stays put when the PreparedEngine is moved.
    prepared.textureNames = std::make_unique<std::array<std::wstring, kTextureSlots>>();
    EffectSettings settings;
    prepared.engine = OpenPreset(library, recipe.preset, recipe.aspect, settings);
    ILumivoEngine& engine = *prepared.engine;

    // The test is for presence, not value: a count of 0 is passed on, not taken as unset.
    if (recipe.count) settings.ParticleCount = *recipe.count;
    if (recipe.particleSize) settings.Size = *recipe.particleSize;
    if (recipe.position) {
        settings.PositionX = recipe.position->first;
        settings.PositionY = recipe.position->second;
    }
    ApplyTextures(recipe, resolvePresetImage, *prepared.textureNames, settings);

    engine.SetSettings(&settings);
    engine.SetDuration(recipe.duration);
    engine.SetOutputFrame(frame, recipe.width, recipe.height, 0);
    const LumivoResult result = engine.Initialize();
    if (result != lumivo::S_OK)
        throw EngineSetUpError("engine initialisation failed (" + HexResult(result) + ") for " +
                               std::string(PresetName(recipe.preset)) + " at " + std::to_string(recipe.width) + "x" +
                               std::to_string(recipe.height));
    // Without a path the extension is not asked for, so a library lacking it still serves such
    // recipes.
    if (!recipe.path.empty()) ApplyPath(library, engine, recipe);
    return prepared;
}

std::string HexResult(int32_t result) {
    // The cast keeps a negative code at eight digits: -1 gives 0xFFFFFFFF, ten characters and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

} // namespace lumivo::host
