// Reading an image file: only regular files, never blocking on a pipe or a device,
// at most kMaxImageFileBytes, with a reason for every refusal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "image/FormatDecoders.h"

namespace lumivo::image {
namespace {

class FileHandle {
  public:
    explicit FileHandle(int fd) : m_Fd(fd) {}
    ~FileHandle() {
        if (m_Fd >= 0) close(m_Fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_Fd; }

  private:
    int m_Fd;
};

ImageStatus OpenFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Refuse(ImageFault::NotFound, "not found");
    case EISDIR:
        return Refuse(ImageFault::NotAFile, "is a directory");
    default:
        return Refuse(ImageFault::Unreadable, std::string("cannot be read: ") + std::strerror(error));
    }
}

} // namespace

ImageStatus ReadImageFile(const char* path, std::vector<uint8_t>* out) {
    if (!path || !path[0] || !out) return Refuse(ImageFault::NotFound, "not found: no file name");
    try {
        // Non-blocking open: a FIFO must not wait for a writer. Regular files ignore the flag.
        FileHandle file(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (file.Get() < 0) return OpenFailure(errno);
        struct stat st;
        if (fstat(file.Get(), &st) != 0) return OpenFailure(errno);
        if (S_ISDIR(st.st_mode)) return Refuse(ImageFault::NotAFile, "is a directory");
        if (!S_ISREG(st.st_mode)) return Refuse(ImageFault::NotAFile, "not a regular file");
        if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxImageFileBytes)
            return DataTooLarge(static_cast<uint64_t>(st.st_size));
        // The size may change while reading; at most one byte beyond the limit is read
        // to notice a file that grew past it.
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
        size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (bytes.size() > kMaxImageFileBytes) return DataTooLarge(bytes.size());
                bytes.resize(std::min(bytes.size() * 2, kMaxImageFileBytes + 1));
            }
            const ssize_t n = read(file.Get(), bytes.data() + filled, bytes.size() - filled);
            if (n < 0) {
                if (errno == EINTR) continue;
                return OpenFailure(errno);
            }
            if (n == 0) break;
            filled += static_cast<size_t>(n);
        }
        if (filled > kMaxImageFileBytes) return DataTooLarge(filled);
        bytes.resize(filled);
        *out = std::move(bytes);
    } catch (const std::bad_alloc&) {
        return Refuse(ImageFault::OutOfMemory, "out of memory");
    }
    return {};
}

ImageStatus LoadImageFile(const char* path, DecodedImage* out) {
    std::vector<uint8_t> bytes;
    if (ImageStatus status = ReadImageFile(path, &bytes); !status.Ok()) return status;
    return DecodeImage(bytes.data(), bytes.size(), out);
}

} // namespace lumivo::image
