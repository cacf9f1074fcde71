// Engine set-up in host order and per-frame rendering.
#include "EffectSession.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Errors.h"
#include "HostPaths.h"
#include "ModulePaths.h"
#include "Presets.h"
#include "TransparentLayer.h"
#include "Utf8.h"
#include "image/ImageDecoder.h"

namespace lumivo::render {
namespace {

const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : EffectSettings::EmptyName(); }

// What the engine gets for a found image: the name as given where its own search finds
// the same file (the current directory, the media beside the executable), else the path.
std::wstring EngineName(const std::string& given, const host::MediaMatch& found) {
    const bool engineFindsIt = found.directoryIndex < 0 || EngineSearchesItself(found.path.parent_path());
    return text::Utf8ToWideLossy(engineFindsIt ? given : found.path.string());
}

// A preset's image name the engine's search would not find but our installed media
// directory holds becomes an absolute path; anything else stays as the engine gave it.
std::wstring ResolvePresetTexture(const wchar_t* name, bool quiet) {
    const std::wstring wide = OrEmpty(name);
    if (wide.empty()) return wide;
    const std::string narrow = text::WideToUtf8Lossy(wide);
    if (const auto found = host::FindMedia(narrow, MediaDirectories())) return EngineName(narrow, *found);
    if (!quiet)
        std::fprintf(stderr,
                     "lumivo-render: warning: the particle image %s was not found beside lumivo-render; its "
                     "particles may be drawn flat or not at all\n",
                     narrow.c_str());
    return wide;
}

// The engine drops an image it cannot decode without a word and draws flat squares:
// decode it here first, with the engine's own decoder, and stop with the reason.
void CheckTextureImage(const std::string& name, const std::string& path) {
    image::DecodedImage picture;
    const image::ImageStatus status = image::LoadImageFile(path.c_str(), &picture);
    if (!status.Ok()) throw RenderError("texture " + name + ": " + status.Reason);
}

} // namespace

std::string HexResult(int32_t result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

std::wstring ResolveUserTexture(const std::string& name) {
    const std::vector<std::filesystem::path> directories = MediaDirectories();
    if (const auto found = host::FindMedia(name, directories)) {
        CheckTextureImage(name, found->path.string());
        return EngineName(name, *found);
    }
    // A directory, a device or a pipe by that name: the decoder's check says which.
    std::error_code error;
    if (std::filesystem::exists(name, error)) CheckTextureImage(name, name);
    const bool bareName = name.find('/') == std::string::npos;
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
    if (!request.path.empty()) SetPath(library, request);
}

void EffectSession::SetPath(const EngineLibrary& library, const EffectRequest& request) {
    ILumivoEngineExt* ext = library.Extension(m_Engine.get());
    if (!ext) throw RenderError(library.Path() + " has no emitter paths (it lacks GetLumivoEngineExt)");
    const int32_t result = ext->SetEmitterPath(request.path.data(), static_cast<int32_t>(request.path.size()),
                                               request.pathSmooth ? lumivo::PATH_SMOOTH : lumivo::PATH_LINEAR);
    if (result != lumivo::S_OK) throw RenderError("the engine refused the emitter path (" + HexResult(result) + ")");
}

void EffectSession::Render(double seconds) {
    m_Engine->SeekTo(seconds);
    m_Engine->Render();
}

void EffectSession::RenderLayer(double seconds) {
    m_Engine->SeekTo(seconds);
    const size_t pixels = static_cast<size_t>(m_Frame.size.width) * m_Frame.size.height;
    host::RenderLayer(*m_Engine, m_Frame.bgra.data(), pixels, m_LayerScratch);
}

} // namespace lumivo::render
