// Names resolved inside the studio's folder, and the folder's reads, writes and listing.
#include "StudioFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace lumivo::studio {
namespace fs = std::filesystem;

namespace {

// Keeps file access within one canonical root: Resolve turns a name into an absolute path or a
// refusal, and Read and Write go through it before they touch the disk. List walks the root itself
// and returns names relative to it, in the form Resolve takes. Resolve reports a refusal as text,
// while Read and Write throw it. The only state is the root, fixed at construction.
bool Inside(const fs::path& root, const fs::path& path) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        // Compares whole components, which a text prefix would not: /a/studio does not contain
        // /a/studio2/x. Both paths must be canonical for this to hold.
        if (p == path.end() || *r != *p) return false;
    }
    return true;
}

} // namespace

StudioFolder::StudioFolder(const fs::path& folder) {
    std::error_code error;
    // Makes the root absolute and free of links, so it stays valid when the working directory
    // changes later.
    m_Root = fs::canonical(folder, error);
    if (error || !fs::is_directory(m_Root)) throw std::runtime_error(folder.string() + " is not a folder");
}

StudioFolder::Resolved StudioFolder::Resolve(const std::string& name) const {
    if (name.empty()) return {{}, "no file name given"};
    if (name.size() > 1024) return {{}, "the file name is too long"};
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
        return {{}, "'" + name + "' is not a plain file name"};
    const fs::path given(name);
    // Joining an absolute path to m_Root would replace the root altogether.
    if (given.is_absolute()) return {{}, "'" + name + "' is an absolute path; give a name inside the studio's folder"};
    for (const fs::path& part : given) {
        // Tests whole components, so a name such as "a..b" is still allowed.
        if (part == "..") return {{}, "'" + name + "' leads out of the studio's folder"};
    }
    // Symbolic links anywhere on the way are followed and the result must stay inside.
    std::error_code error;
    // Resolves the part that exists and appends the rest, which lets Write name a new file.
    const fs::path full = fs::weakly_canonical(m_Root / given, error);
    // Inside also accepts the root itself, which a name like "." leads to, so that is excluded
    // separately.
    if (error || !Inside(m_Root, full) || full == m_Root)
        return {{}, "'" + name + "' leads out of the studio's folder"};
    return {full, {}};
}

std::string StudioFolder::Read(const std::string& name, size_t maxBytes) const {
    const Resolved resolved = Resolve(name);
    if (!resolved.refusal.empty()) throw std::runtime_error(resolved.refusal);
    std::error_code error;
    if (!fs::is_regular_file(resolved.path, error)) throw std::runtime_error("'" + name + "' is not a file");
    // When the size cannot be read, file_size returns the largest value, which ends here too.
    if (fs::file_size(resolved.path, error) > maxBytes)
        throw std::runtime_error("'" + name + "' is larger than " + std::to_string(maxBytes) + " bytes");
    std::ifstream in(resolved.path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that failed to open has failbit without eofbit, so it is not taken for an empty one.
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read '" + name + "'");
    if (bytes.size() > maxBytes) throw std::runtime_error("'" + name + "' grew while it was read");
    return bytes;
}

void StudioFolder::Write(const std::string& name, const std::string& bytes) const {
    const Resolved resolved = Resolve(name);
    if (!resolved.refusal.empty()) throw std::runtime_error(resolved.refusal);
    std::error_code error;
    if (!fs::is_directory(resolved.path.parent_path(), error))
        throw std::runtime_error("the folder of '" + name + "' does not exist");
    // symlink_status does not follow links, so a dangling link counts as existing and is refused
    // here.
    if (fs::exists(fs::symlink_status(resolved.path, error)) && !fs::is_regular_file(resolved.path, error))
        throw std::runtime_error("'" + name + "' exists and is not a file");
    // Beside the target, so the rename stays within one file system and replaces the old file in
    // one step.
    const fs::path temporary = resolved.path.string() + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write '" + name + "'");
    size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes; on failure the loop ends with written short,
        // which complete then catches.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so the final name is not given to contents still
    // waiting to be written.
    const bool complete = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    // On failure only the temporary file is removed; an earlier file under the name stays as it
    // was.
    if (!complete || std::rename(temporary.c_str(), resolved.path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write '" + name + "'");
    }
}

std::vector<std::string> StudioFolder::List(const std::string& extension) const {
    std::vector<std::string> names;
    std::error_code error;
    fs::recursive_directory_iterator it(m_Root, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
        // Entries directly in the root have depth 0, so a/b/c/d/e/x is listed but a folder beside
        // x is not entered.
        if (it.depth() > 4) it.disable_recursion_pending();
        if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
        const fs::path& path = it->path();
        if (path.extension() == extension) names.push_back(path.lexically_relative(m_Root).generic_string());
        // The cap applies in the order of the walk, before the sort.
        if (names.size() >= 1000) break;
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace lumivo::studio
