// The studio's engine: brought up in host order, then the extension's frame rate and description.
#include "StudioEngine.h"

#include <numeric>

#include "TransparentLayer.h"

namespace lumivo::studio {

// Brings up one engine bound to a pixel buffer of fixed size, then applies the frame rate and the
// description through the extension. The engine gets the address of m_Pixels once, here, so
// callers may change the buffer's contents through Pixels() but must never resize it. Each render
// seeks first and then draws into that buffer. A refusal at any step of the set-up throws, so a
// constructed object is ready to render.
StudioEngine::StudioEngine(const host::EngineLibrary& library, int width, int height, const EffectChoice& choice,
                           const std::string& baseFolder)
    : m_Width(width), m_Height(height), m_Choice(choice), m_BaseFolder(baseFolder),
      m_Pixels(static_cast<size_t>(width) * height * 4), m_Library(library) {
    host::EngineRecipe recipe;
    recipe.preset = choice.preset;
    recipe.width = width;
    recipe.height = height;
    // Reduces the size to its aspect: 1280 x 720 has divisor 80 and gives 16:9. Both sides zero
    // would divide by zero.
    const int divisor = std::gcd(width, height);
    recipe.aspect = {width / divisor, height / divisor};
    recipe.duration = choice.duration;
    // The studio's working directory is its media folder, where the engine's own search
    // finds the presets' images first (StudioMain.cpp).
    m_Engine = host::BringUpEngine(library, recipe, m_Pixels.data(), [](const std::wstring& name) { return name; });
    ILumivoEngineExt* ext = library.Extension(m_Engine.engine.get());
    // Checked before the first extension call, as SetDescription relies on version 2.
    if (!ext || ext->GetVersion() < 2)
        throw host::EngineSetUpError(library.Path() + " has no effect descriptions (extension version 2)");
    if (ext->SetFrameRate(choice.fpsNumerator, choice.fpsDenominator) != lumivo::S_OK)
        throw host::EngineSetUpError("the engine refused the frame rate");
    const std::string refusal = SetDescription(choice.description);
    if (!refusal.empty()) throw host::EngineSetUpError(refusal);
}

std::string StudioEngine::SetDescription(const std::string& text) {
    ILumivoEngineExt* ext = m_Library.Extension(m_Engine.engine.get());
    char message[512] = {};
    const int32_t result =
        ext->SetEffectDescription(text.empty() ? nullptr : text.data(), static_cast<int32_t>(text.size()),
                                  m_BaseFolder.c_str(), message, static_cast<int32_t>(sizeof message));
    if (result != lumivo::S_OK) return message[0] ? message : "the engine refused the description";
    // Reached only on success, so Choice() keeps the last description the engine accepted.
    m_Choice.description = text;
    return {};
}

void StudioEngine::Render(double seconds) {
    m_Engine.engine->SeekTo(seconds);
    m_Engine.engine->Render();
}

void StudioEngine::RenderLayer(double seconds) {
    m_Engine.engine->SeekTo(seconds);
    // The count is in pixels, four bytes each: 921600 for 1280 x 720.
    host::RenderLayer(*m_Engine.engine, m_Pixels.data(), m_Pixels.size() / 4, m_Scratch);
}

} // namespace lumivo::studio
