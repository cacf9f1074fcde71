// Engine set-up in host order and per-frame rendering.
#include "EffectSession.h"

#include <cstdio>
#include <filesystem>

#include "Errors.h"
#include "HostPaths.h"
#include "ImageCheck.h"
#include "ModulePaths.h"
#include "TransparentLayer.h"
#include "base/Utf8.h"

namespace lumivo::cli {
namespace {

// What the engine gets for a found image: the name as given where its own search finds
// the same file (the current directory, the media beside the executable), else the path.
std::wstring EngineName(const std::string& given, const host::MediaMatch& found) {
    const bool engineFindsIt = found.directoryIndex < 0 || EngineSearchesItself(found.path.parent_path());
    return text::Utf8ToWideLossy(engineFindsIt ? given : found.path.string());
}

// A preset's image name the engine's search would not find but our installed media
// directory holds becomes an absolute path; anything else stays as the engine gave it.
std::wstring ResolvePresetTexture(const std::wstring& name, bool quiet) {
    const std::string narrow = text::WideToUtf8Lossy(name);
    if (const auto found = host::FindMedia(narrow, MediaDirectories())) return EngineName(narrow, *found);
    if (!quiet)
        std::fprintf(stderr,
                     "lumivo-render: warning: the particle image %s was not found beside lumivo-render; its "
                     "particles may be drawn flat or not at all\n",
                     narrow.c_str());
    return name;
}

// The engine drops an image it cannot decode without a word and draws flat squares:
// decode it here first, with the engine's own decoder, and stop with the reason.
void CheckTextureImage(const std::string& name, const std::string& path) {
    if (const auto problem = host::ImageProblem(path)) throw RenderError("texture " + name + ": " + *problem);
}

} // namespace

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

EffectSession::EffectSession(const EngineLibrary& library, const host::EngineRecipe& recipe, bool quiet, double preroll)
    : m_Frame(FrameSize{recipe.width, recipe.height}), m_Preroll(preroll) {
    m_Engine = host::BringUpEngine(library, recipe, m_Frame.bgra.data(),
                                   [quiet](const std::wstring& name) { return ResolvePresetTexture(name, quiet); });
}

void EffectSession::Render(double seconds) {
    m_Engine.engine->SeekTo(seconds + m_Preroll);
    m_Engine.engine->Render();
}

void EffectSession::RenderLayer(double seconds) {
    m_Engine.engine->SeekTo(seconds + m_Preroll);
    const size_t pixels = static_cast<size_t>(m_Frame.size.width) * m_Frame.size.height;
    host::RenderLayer(*m_Engine.engine, m_Frame.bgra.data(), pixels, m_LayerScratch);
}

} // namespace lumivo::cli
