// Temporary names, the commit by rename, and the same-file check.
#include "OutputFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Errors.h"

namespace lumivo::cli {

// Builds a hidden name beside the target from the process id, so out/clip.mp4 in process 4711
// becomes out/.clip.mp4.tmp-4711. PendingFile holds that name until Commit renames it over the
// target, and WriteFileAtomically fills, flushes and commits one in a single call. The id in the
// name also lets a later run recognise files whose process has ended and delete them. A separate
// check compares outputs with inputs by file identity.
std::string TemporaryNameFor(const std::string& target) {
    const std::filesystem::path path(target);
    return (path.parent_path() / ("." + path.filename().string() + ".tmp-" + std::to_string(getpid()))).string();
}

void RemoveStaleTemporaries(const std::string& target) {
    const std::filesystem::path path(target);
    // A bare file name has an empty parent, which the directory iterator would not accept as the
    // current directory.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const std::string lead = "." + path.filename().string() + ".tmp-";
    std::error_code error;
    // With the error code, a folder that cannot be opened yields no entries rather than an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(lead, 0) != 0) continue;
        const std::string pid = name.substr(lead.size());
        // Nine digits at most always fit pid_t; names with anything after the number are left
        // alone.
        if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // kill(pid, 0) fails with ESRCH only when no such process lives.
        if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
    }
}

PendingFile::PendingFile(std::string target) : m_Target(std::move(target)), m_Temporary(TemporaryNameFor(m_Target)) {}

PendingFile::~PendingFile() {
    // The result is ignored, since the file may never have been created.
    if (!m_Committed) ::unlink(m_Temporary.c_str());
}

void PendingFile::Commit() {
    if (::rename(m_Temporary.c_str(), m_Target.c_str()) != 0)
        throw RenderError("cannot write " + m_Target + ": " + std::strerror(errno));
    m_Committed = true;
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    PendingFile file(path);
    const auto fail = [&] { throw RenderError("cannot write " + path + ": " + std::strerror(errno)); };
    const int fd = ::open(file.TemporaryPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail();
    const auto failClosing = [&] {
        // close may change errno, so the cause of the failure is saved for the message.
        const int error = errno;
        ::close(fd);
        errno = error;
        fail();
    };
    // write may take fewer bytes than offered, so the loop continues from what was accepted. Empty
    // input skips it and yields an empty file.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) failClosing();
        done += static_cast<size_t>(written);
    }
    // On the disk before it has its name: after a crash a present frame is a whole one.
    if (::fsync(fd) != 0) failClosing();
    // Calls fail, not failClosing: the descriptor must not be closed a second time.
    if (::close(fd) != 0) fail();
    file.Commit();
}

void RefuseInputsAsOutputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (const std::string& output : outputs) {
        struct stat out {};
        if (::stat(output.c_str(), &out) != 0) continue; // not there yet: it cannot be an input
        for (const std::string& input : inputs) {
            struct stat in {};
            // stat follows symbolic links, so links and other spellings of an input's path are
            // caught too.
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
                throw UsageError("the output " + output + " is the input " + input +
                                 "; writing it would destroy the input: choose another output name");
        }
    }
}

} // namespace lumivo::cli
