// Executable directory, media directories and text conversion for the engine's names.
#include "HostPaths.h"

#include <strings.h>
#include <system_error>

#ifndef LUMIVO_INSTALL_DATADIR
// Finds the program's own directory and the media directories derived from it, looks up files by
// name, and converts text between UTF-8 and wide strings. MediaDirectories starts from
// ExecutableDirectory and returns an empty list when that path is empty. The two converters never
// fail: what they cannot convert becomes U+FFFD. The two install macros are fallbacks for a build
// that defines none, and must match the installed layout.
#define LUMIVO_INSTALL_DATADIR "share"
#endif
#ifndef LUMIVO_INSTALL_BINDIR
#define LUMIVO_INSTALL_BINDIR "bin"
#endif

namespace lumivo::render {

std::filesystem::path ExecutableDirectory() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path();
}

std::vector<std::filesystem::path> MediaDirectories() {
    std::vector<std::filesystem::path> directories;
    const std::filesystem::path exeDir = ExecutableDirectory();
    if (exeDir.empty()) return directories;
    directories.push_back(exeDir / "media");
    // Installed: <prefix>/bin/lumivo-render and <prefix>/share/lumivo/media. The number of
    // levels up follows the bin directory's depth below the prefix.
    std::filesystem::path prefix = exeDir;
    // Climbs one parent for each component of the bin directory: with "bin", /opt/x/bin gives the
    // prefix /opt/x, while a two-part value would climb twice.
    for (const auto& part : std::filesystem::path(LUMIVO_INSTALL_BINDIR)) {
        (void)part;
        prefix = prefix.parent_path();
    }
    directories.push_back(prefix / LUMIVO_INSTALL_DATADIR / "lumivo" / "media");
    return directories;
}

std::optional<std::filesystem::path> FindInDirectory(const std::filesystem::path& directory, const std::string& name) {
    std::error_code error;
    const std::filesystem::path exact = directory / name;
    // An exact match wins even if another name differs only in case. Among several such names the
    // loop below takes the first the iterator yields, and that order is unspecified.
    if (std::filesystem::is_regular_file(exact, error)) return exact;
    // A directory that cannot be opened counts as "not found".
    std::filesystem::directory_iterator it(directory, error);
    if (error) return std::nullopt;
    for (const auto& entry : it) {
        const std::string candidate = entry.path().filename().string();
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && entry.is_regular_file(error)) return entry.path();
    }
    return std::nullopt;
}

std::wstring WidenUtf8(const std::string& text) {
    std::wstring wide;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            wide.push_back(static_cast<wchar_t>(0xFFFD));
            ++i;
            continue;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xE9.
        bool valid = true;
        for (int k = 1; valid && k <= extra; ++k) {
            if (i + static_cast<size_t>(k) >= text.size()) {
                valid = false;
                break;
            }
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        // Smallest code point allowed for 0, 1, 2 and 3 extra bytes. This rejects overlong forms:
        // C0 80 decodes to 0, which is below 0x80.
        const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (!valid || code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            wide.push_back(static_cast<wchar_t>(0xFFFD));
            // Skips one byte rather than the whole sequence, so a valid character right after a
            // broken lead byte is still read.
            ++i;
            continue;
        }
        wide.push_back(static_cast<wchar_t>(code));
        i += static_cast<size_t>(extra) + 1;
    }
    return wide;
}

std::string NarrowToUtf8(const std::wstring& text) {
    std::string narrow;
    for (wchar_t w : text) {
        auto code = static_cast<char32_t>(w);
        // A negative wchar_t becomes a huge value in the cast and is caught here too.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
        if (code < 0x80) {
            narrow.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            narrow.push_back(static_cast<char>(0xC0 | (code >> 6)));
            narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            // Example: 0x20AC becomes E2 82 AC.
            narrow.push_back(static_cast<char>(0xE0 | (code >> 12)));
            narrow.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            narrow.push_back(static_cast<char>(0xF0 | (code >> 18)));
            narrow.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            narrow.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return narrow;
}

} // namespace lumivo::render
