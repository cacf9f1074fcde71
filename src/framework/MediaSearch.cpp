// Media-file search over the candidate paths, exact names first, then
// case-insensitive file names.
#include "framework/MediaSearch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <new>
#include <vector>

#include "device/WideText.h"
#include "framework/ProcessInfo.h"

namespace lumivo::device {
namespace {

// Finds a media file by trying an ordered list of paths built from the name, the current directory
// and the executable's place. FrameworkFindMediaFile supplies the executable path;
// FindMediaFileFrom builds the list with Candidates and goes through it twice, first for exact
// names, then for names that differ in case. Within a pass the first regular file whose path also
// fits the caller's buffer wins, so list order is priority order. When nothing is found, the
// caller gets the name back, if it fits, with a failure code.
bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CurrentDirectory() {
    // An ERANGE answer doubles the buffer, from 4096 bytes up to 1 MiB. Any other error gives an
    // empty string, which makes Candidates skip the walk from the current directory.
    std::vector<char> buffer(4096);
    while (buffer.size() <= (1u << 20)) {
        if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string();
}

// D/S for each D from start up to the last directory below "/".
void AddWalk(const std::string& start, const std::string& s, std::vector<std::string>& out) {
    std::string d = start;
    // From "/a/b" with s "x.png" this adds "/a/b/x.png" and "/a/x.png"; then d becomes "/" and the
    // walk ends without trying the root.
    while (!d.empty() && d != "/") {
        out.push_back(d + "/" + s);
        const size_t slash = d.rfind('/');
        if (slash == std::string::npos) break;
        d = slash == 0 ? std::string("/") : d.substr(0, slash);
    }
}

std::vector<std::string> Candidates(const std::string& name, const std::string& executablePath) {
    const std::string x = executablePath.empty() ? std::string() : DirectoryOf(executablePath);
    const std::string b = BaseNameOf(executablePath);
    std::vector<std::string> out;
    const std::string media = "media/" + name;
    for (const std::string& s : {name, media}) {
        out.push_back(s);
        out.push_back("../" + s);
        out.push_back("../../" + s);
        if (!x.empty()) {
            out.push_back(x + "/" + s);
            out.push_back(x + "/../" + s);
            out.push_back(x + "/../../" + s);
            out.push_back(x + "/../" + b + "/" + s);
            out.push_back(x + "/../../" + b + "/" + s);
        }
    }
    const std::string cwd = CurrentDirectory();
    for (const std::string& s : {name, media}) {
        if (!cwd.empty()) AddWalk(cwd, s, out);
        if (!x.empty()) AddWalk(x, s, out);
    }
    return out;
}

// Writes a UTF-8 path as wide characters if it fits.
bool WriteIfFits(const std::string& path, wchar_t* out, int32_t capacity) {
    std::wstring wide;
    if (!Utf8ToWide(path, &wide)) return false;
    // The extra 1 is the terminator: 9 characters need a capacity of 10. A path that is too long
    // only rejects this candidate, and the search goes on.
    if (wide.size() + 1 > static_cast<size_t>(capacity)) return false;
    std::wmemcpy(out, wide.c_str(), wide.size() + 1);
    return true;
}

// Only A to Z change, so the bytes of multi-byte UTF-8 characters must match exactly.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return i == a.size() && b[i] == 0;
}

// A regular file in the candidate's directory whose name matches the candidate's file
// name without regard to case; the smallest such name in byte order, so the answer
// does not depend on directory order.
bool FindCaseInsensitive(const std::string& candidate, std::string* found) {
    const size_t slash = candidate.rfind('/');
    // The slash stays in dir, so dir plus an entry name is a usable path, also when dir is empty
    // for a bare name. Directory parts are not folded; they are opened as written.
    const std::string dir = slash == std::string::npos ? std::string() : candidate.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
    if (file.empty()) return false;
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle) return false;
    std::string best;
    bool any = false;
    while (const dirent* entry = readdir(handle)) {
        if (!EqualIgnoringAsciiCase(file, entry->d_name)) continue;
        const std::string path = dir + entry->d_name;
        if (!IsRegularFile(path)) continue;
        // With both "Fire.png" and "fire.png" present, "Fire.png" wins, since F is 0x46 and f is
        // 0x66.
        if (!any || path < best) best = path;
        any = true;
    }
    closedir(handle);
    if (any) *found = best;
    return any;
}

} // namespace

Result FindMediaFileFrom(const std::string& executablePath, wchar_t* out, int32_t capacity, const wchar_t* name) {
    if (!name || !name[0] || !out || capacity <= 9) return E_INVALIDARG;
    try {
        std::string utf8;
        if (WideToUtf8(name, &utf8)) {
            const std::vector<std::string> candidates = Candidates(utf8, executablePath);
            for (const std::string& c : candidates)
                if (IsRegularFile(c) && WriteIfFits(c, out, capacity)) return S_OK;
            for (const std::string& c : candidates) {
                std::string found;
                if (FindCaseInsensitive(c, &found) && WriteIfFits(found, out, capacity)) return S_OK;
            }
        }
    } catch (const std::bad_alloc&) {
        // Fall through to "not found": the name is handed back unchanged.
    }
    // A name that does not fit with its terminator gives an empty string rather than a cut one, so
    // out is terminated either way.
    const size_t length = std::wcslen(name);
    if (length + 1 <= static_cast<size_t>(capacity))
        std::wmemcpy(out, name, length + 1);
    else
        out[0] = L'\0';
    return DXUTERR_MEDIANOTFOUND;
}

Result FrameworkFindMediaFile(wchar_t* out, int32_t capacity, const wchar_t* name) {
    std::string executable;
    try {
        executable = ExecutablePath();
    } catch (const std::bad_alloc&) {
        // An empty path drops the candidates based on the executable; the others are still
        // searched.
        executable.clear();
    }
    return FindMediaFileFrom(executable, out, capacity, name);
}

} // namespace lumivo::device
