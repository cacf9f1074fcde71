// PNG chunks: an 8-byte signature, then length (4 bytes, big-endian), type (4), data, CRC (4).
#include "PngFingerprint.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "PngOutput.h"

namespace lumivo::cli {
namespace {

constexpr size_t kSignature = 8;

uint32_t BigEndian(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// One chunk's place in the file: it ends at end, its payload starts at data.
struct Chunk {
    size_t end = 0, data = 0;
    std::string type;
};

// The chunk at offset, or nothing when the bytes there are not a whole chunk.
bool ChunkAt(const std::vector<uint8_t>& file, size_t offset, Chunk* chunk) {
    if (file.size() - offset < 12) return false;
    const uint32_t length = BigEndian(&file[offset]);
    if (length > file.size() - offset - 12) return false;
    chunk->data = offset + 8;
    chunk->end = offset + 12 + length;
    chunk->type.assign(reinterpret_cast<const char*>(&file[offset + 4]), 4);
    return true;
}

bool IsFingerprint(const std::vector<uint8_t>& file, const Chunk& chunk) {
    const size_t keyword = std::strlen(kFingerprintKeyword) + 1; // with its terminating zero
    return chunk.type == "tEXt" && chunk.end - 4 - chunk.data >= keyword &&
           std::memcmp(&file[chunk.data], kFingerprintKeyword, keyword) == 0;
}

bool IsPng(const std::vector<uint8_t>& file) {
    static const uint8_t signature[kSignature] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return file.size() >= kSignature && std::memcmp(file.data(), signature, kSignature) == 0;
}

std::vector<uint8_t> ReadAll(const std::string& path, size_t most) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    if (!file) return bytes;
    bytes.resize(most);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(most));
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

} // namespace

std::string ReadPngFingerprint(const std::string& path) {
    // Our chunk comes before the pixels, within the first few hundred bytes; the pixel data
    // need not be read.
    const std::vector<uint8_t> head = ReadAll(path, 4096);
    if (!IsPng(head)) return {};
    Chunk chunk;
    for (size_t at = kSignature; ChunkAt(head, at, &chunk) && chunk.type != "IDAT"; at = chunk.end) {
        if (!IsFingerprint(head, chunk)) continue;
        const size_t text = chunk.data + std::strlen(kFingerprintKeyword) + 1;
        return std::string(reinterpret_cast<const char*>(&head[text]), chunk.end - 4 - text);
    }
    return {};
}

} // namespace lumivo::cli
