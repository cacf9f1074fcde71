// Particle-image loading: bounded file read, decode, immutable RGBA texture and view.
#include "device/TextureLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "device/WideText.h"

namespace lumivo::device {
namespace {

// Owns the descriptor, so that each return in ReadImageFile, and a bad_alloc thrown while its
// buffer grows, closes it.
class FileHandle {
  public:
    explicit FileHandle(int fd) : m_Fd(fd) {}
    ~FileHandle() {
        // A failed open leaves -1 here, which must not reach close.
        if (m_Fd >= 0) close(m_Fd);
    }
    // Two owners would close the same number twice, and by the second time another thread may have
    // been given it for its own file.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return m_Fd; }

  private:
    int m_Fd;
};

} // namespace

Result ReadImageFile(const char* path, std::vector<uint8_t>* out) {
    if (!path || !path[0] || !out) return E_INVALIDARG;
    // Non-blocking open: a FIFO must not wait for a writer. Regular files ignore the flag.
    FileHandle file(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) return E_FAIL;
    struct stat st;
    // Asks the open descriptor rather than the path, so the file checked is the one that is read
    // even if the name is replaced meanwhile.
    if (fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return E_FAIL;
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxImageFileBytes) return E_OUTOFMEMORY;
    try {
        // The size may change while reading; at most one byte beyond the limit is read
        // to notice a file that grew past it.
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
        // With the spare byte a file of 100 bytes gets a buffer of 101 and needs no growth: the
        // read after the last byte still has room and returns 0.
        size_t filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (bytes.size() > kMaxImageFileBytes) return E_OUTOFMEMORY;
                // Doubling stops at one byte over the limit: a full buffer of 20 MiB + 1 grows to
                // 32 MiB + 1, not to 40 MiB.
                bytes.resize(std::min(bytes.size() * 2, kMaxImageFileBytes + 1));
            }
            // The length asked for is above zero because a full buffer was grown first, so a
            // result of 0 means end of file.
            const ssize_t n = read(file.Get(), bytes.data() + filled, bytes.size() - filled);
            if (n < 0) {
                // A signal interrupted the call before it read a byte, so it is repeated.
                if (errno == EINTR) continue;
                return E_FAIL;
            }
            if (n == 0) break;
            filled += static_cast<size_t>(n);
        }
        if (filled > kMaxImageFileBytes) return E_OUTOFMEMORY;
        bytes.resize(filled);
        *out = std::move(bytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

Result LoadTextureFromFile(Device* device, const wchar_t* path, Ref<ShaderResourceView>* out) {
    if (!device || !path || !out) return E_INVALIDARG;
    try {
        std::string utf8;
        if (!WideToUtf8(path, &utf8)) return E_INVALIDARG;
        std::vector<uint8_t> bytes;
        if (Result r = ReadImageFile(utf8.c_str(), &bytes); Failed(r)) return r;
        DecodedImage image;
        if (Result r = DecodeImage(bytes.data(), bytes.size(), &image); Failed(r)) return r;
        // Frees the encoded file before the texture is made; clear() would keep the memory.
        bytes = std::vector<uint8_t>();

        Texture2DDesc desc;
        desc.Width = image.Width;
        desc.Height = image.Height;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = Format::R8G8B8A8Unorm;
        desc.SampleCount = 1;
        desc.Usage = Usage::Immutable;
        desc.BindFlags = kBindShaderResource;
        SubresourceData initial;
        initial.pSysMem = image.Rgba.data();
        // Decoded rows are tightly packed at 4 bytes a texel, so 640 texels give a pitch of 2560.
        initial.SysMemPitch = image.Width * 4;
        Ref<Texture2D> texture;
        if (Result r = device->CreateTexture2D(desc, &initial, &texture); Failed(r)) return r;
        Ref<ShaderResourceView> view;
        if (Result r = device->CreateShaderResourceView(texture.Get(), nullptr, &view); Failed(r)) return r;
        *out = std::move(view);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace lumivo::device
