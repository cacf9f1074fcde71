// Engine set-up in host order and per-frame rendering.
#include "EffectSession.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Errors.h"
#include "HostPaths.h"
#include "Presets.h"

namespace lumivo::render {
namespace {

const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : EffectSettings::EmptyName(); }

// A preset's image name the engine's search would not find but our installed media
// directory holds becomes an absolute path; anything else stays as the engine gave it.
std::wstring ResolvePresetTexture(const wchar_t* name, bool quiet) {
    const std::wstring wide = OrEmpty(name);
    if (wide.empty()) return wide;
    const std::string narrow = NarrowToUtf8(wide);
    std::error_code error;
    if (std::filesystem::is_regular_file(narrow, error)) return wide;
    const std::vector<std::filesystem::path> directories = MediaDirectories();
    for (size_t i = 0; i < directories.size(); ++i) {
        if (const auto found = FindInDirectory(directories[i], narrow))
            return i == 0 ? wide : WidenUtf8(found->string());
    }
    if (!quiet)
        std::fprintf(stderr,
                     "lumivo-render: warning: the particle image %s was not found beside lumivo-render; its "
                     "particles may be drawn flat or not at all\n",
                     narrow.c_str());
    return wide;
}

} // namespace

std::string HexResult(int32_t result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

std::wstring ResolveUserTexture(const std::string& name) {
    std::error_code error;
    if (std::filesystem::is_regular_file(name, error)) return WidenUtf8(name);
    const bool bareName = name.find('/') == std::string::npos;
    const std::vector<std::filesystem::path> directories = MediaDirectories();
    if (bareName) {
        for (size_t i = 0; i < directories.size(); ++i) {
            if (const auto found = FindInDirectory(directories[i], name))
                return i == 0 ? WidenUtf8(name) : WidenUtf8(found->string());
        }
    }
    std::string looked = "the current directory";
    if (bareName) {
        for (const auto& directory : directories)
            looked += ", " + directory.string();
    }
    throw UsageError("texture not found: " + name + " (looked in " + looked + ")");
}

EffectSession::EffectSession(const EngineLibrary& library, const EffectRequest& request, bool quiet)
    : m_Frame(request.frame), m_Engine(library.CreateEngine()) {
    ILumivoEngine& engine = *m_Engine;
    engine.SetEffectType(request.preset);
    // The aspect ratio goes in before the settings are read and written back, so that
    // positions convert through the canvas the effect will use.
    engine.SetAspectRatio(request.aspect.x, request.aspect.y);

    EffectSettings settings;
    engine.GetSettings(&settings);
    if (request.count) settings.ParticleCount = *request.count;
    if (request.particleSize) settings.Size = *request.particleSize;
    if (request.position) {
        settings.PositionX = request.position->first;
        settings.PositionY = request.position->second;
    }
    if (!request.textures.empty()) {
        for (size_t i = 0; i < request.textures.size() && i < m_TextureNames.size(); ++i)
            m_TextureNames[i] = request.textures[i];
        settings.TextureCount = static_cast<int32_t>(request.textures.size());
    } else {
        const wchar_t* names[3] = {settings.Texture0, settings.Texture1, settings.Texture2};
        for (size_t i = 0; i < m_TextureNames.size(); ++i) {
            const bool used = static_cast<int>(i) < std::max(1, settings.TextureCount);
            m_TextureNames[i] = used ? ResolvePresetTexture(names[i], quiet) : std::wstring(OrEmpty(names[i]));
        }
    }
    settings.Texture0 = m_TextureNames[0].c_str();
    settings.Texture1 = m_TextureNames[1].c_str();
    settings.Texture2 = m_TextureNames[2].c_str();

    engine.SetSettings(&settings);
    engine.SetDuration(request.duration);
    engine.SetOutputFrame(m_Frame.bgra.data(), m_Frame.size.width, m_Frame.size.height, 0);
    const LumivoResult result = engine.Initialize();
    if (result != lumivo::S_OK)
        throw RenderError("engine initialisation failed (" + HexResult(result) + ") for " +
                          std::string(PresetName(request.preset)) + " at " + std::to_string(request.frame.width) + "x" +
                          std::to_string(request.frame.height));
}

void EffectSession::Render(double seconds) {
    m_Engine->SeekTo(seconds);
    m_Engine->Render();
}

} // namespace lumivo::render
