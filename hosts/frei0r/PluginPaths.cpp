// Locating the engine library and the media directory from the plugin's own path.
#include "PluginPaths.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>

namespace lumivo::frei0r {
namespace {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string JoinPath(const std::string& dir, const std::string& relative) {
    if (dir.empty()) return relative;
    if (dir.back() == '/') return dir + relative;
    return dir + "/" + relative;
}

std::string FindPluginDirectory() {
    Dl_info info{};
    // Any address inside this file names the plugin's own shared object.
    if (dladdr(reinterpret_cast<const void*>(&FindPluginDirectory), &info) == 0 || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    // The host may have loaded us by a relative path: resolve it now, while the current
    // directory is still the one it was resolved against.
    if (!realpath(info.dli_fname, resolved)) return {};
    std::string path(resolved);
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FindMediaDirectory() {
    const std::string& plugin = PluginDirectory();
    const std::string candidates[] = {
        plugin.empty() ? std::string() : JoinPath(plugin, LUMIVO_FREI0R_BUILD_MEDIA),
        plugin.empty() ? std::string() : JoinPath(plugin, LUMIVO_FREI0R_INSTALL_MEDIA_RELATIVE),
        LUMIVO_FREI0R_INSTALL_MEDIA_ABSOLUTE,
    };
    for (const auto& dir : candidates) {
        char resolved[PATH_MAX];
        if (IsDirectory(dir) && realpath(dir.c_str(), resolved)) return resolved;
    }
    return {};
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

const std::string& PluginDirectory() {
    static const std::string dir = FindPluginDirectory();
    return dir;
}

std::vector<std::string> EngineLibraryCandidates() {
    std::vector<std::string> result;
    const std::string& plugin = PluginDirectory();
    if (!plugin.empty()) {
        result.push_back(JoinPath(JoinPath(plugin, LUMIVO_FREI0R_BUILD_LIBDIR), LUMIVO_FREI0R_ENGINE_SONAME));
        result.push_back(
            JoinPath(JoinPath(plugin, LUMIVO_FREI0R_INSTALL_LIBDIR_RELATIVE), LUMIVO_FREI0R_ENGINE_SONAME));
    }
    result.push_back(JoinPath(LUMIVO_FREI0R_INSTALL_LIBDIR_ABSOLUTE, LUMIVO_FREI0R_ENGINE_SONAME));
    result.push_back(LUMIVO_FREI0R_ENGINE_SONAME);
    return result;
}

const std::string& MediaDirectory() {
    static const std::string dir = FindMediaDirectory();
    return dir;
}

std::string ResolvePresetImage(const std::string& name) {
    if (name.empty() || name.front() == '/' || MediaDirectory().empty()) return name;
    // Even when the exact spelling is missing the absolute path is right: the engine's own
    // search then tries the file name case-insensitively inside that directory.
    return JoinPath(MediaDirectory(), name);
}

std::string ResolveHostImage(const std::string& name) {
    if (name.empty() || name.front() == '/' || IsFile(name)) return name;
    if (!MediaDirectory().empty()) {
        const std::string inMedia = JoinPath(MediaDirectory(), name);
        if (IsFile(inMedia)) return inMedia;
    }
    return name;
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        bool valid = i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        if (!valid || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(code));
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string WideToUtf8(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        auto code = static_cast<uint32_t>(*text);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        AppendUtf8(out, code);
    }
    return out;
}

} // namespace lumivo::frei0r
