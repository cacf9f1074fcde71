// PNG through libpng. libpng reports errors by longjmp, which skips C++ destructors:
// every call into it that can fail runs inside a guarded function whose frame holds
// only plain values, and everything with a destructor (the libpng structures' owner,
// the pixels, the row table) lives in the caller, outside the jump.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "image/FormatDecoders.h"

namespace lumivo::image {
namespace {

// Trivially destructible: the error handler writes here before it jumps.
struct PngContext {
    const uint8_t* Bytes;
    size_t Size;
    size_t Position;
    bool RanOut;
    bool OutOfMemory;
    char Message[128];
};

PngContext* ContextOf(png_structp png) { return static_cast<PngContext*>(png_get_error_ptr(png)); }

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    PngContext* context = ContextOf(png);
    if (length > context->Size - context->Position) {
        context->RanOut = true;
        png_error(png, "the data ends early");
    }
    std::memcpy(out, context->Bytes + context->Position, length);
    context->Position += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
    PngContext* context = ContextOf(png);
    std::snprintf(context->Message, sizeof context->Message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {} // a library writes nothing to a host's stderr

png_voidp BoundedMalloc(png_structp png, png_alloc_size_t size) {
    void* p = size <= kMaxDecoderAllocation ? std::malloc(size) : nullptr;
    if (!p) ContextOf(png)->OutOfMemory = true;
    return p;
}

void Free(png_structp, png_voidp p) { std::free(p); }

class PngReadStructs {
  public:
    explicit PngReadStructs(PngContext* context) {
        m_Png =
            png_create_read_struct_2(PNG_LIBPNG_VER_STRING, context, OnError, OnWarning, context, BoundedMalloc, Free);
        if (m_Png) m_Info = png_create_info_struct(m_Png);
    }
    ~PngReadStructs() {
        if (m_Png) png_destroy_read_struct(&m_Png, m_Info ? &m_Info : nullptr, nullptr);
    }
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;
    png_structp Png() const { return m_Png; }
    png_infop Info() const { return m_Info; }

  private:
    png_structp m_Png = nullptr;
    png_infop m_Info = nullptr;
};

struct PngHeader {
    png_uint_32 Width;
    png_uint_32 Height;
};

// Guarded: reads the chunks up to the first image data.
bool ReadHeader(png_structp png, png_infop info, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, ContextOf(png), ReadFromMemory);
    // Our own check gives the size limit its message; libpng's only stops nonsense.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_cache_max(png, 256);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    header->Width = png_get_image_width(png, info);
    header->Height = png_get_image_height(png, info);
    return true;
}

// Guarded: every form becomes 8-bit RGBA (palettes and grey expanded, transparency
// to alpha, 16-bit rounded to 8, interlacing undone), then the rows are read. What
// libpng would let pass in the image data (a bad checksum, data to spare) is an error:
// a damaged picture is refused, while flaws in the chunks beside it stay ignored.
bool ReadPixels(png_structp png, png_infop info, png_bytepp rows, size_t rowBytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    const png_byte colorType = png_get_color_type(png, info);
    png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected row layout");
    png_set_benign_errors(png, 0);
    png_read_image(png, rows);
    return true;
}

// Guarded: reads on to the end chunk, which a whole file has.
bool ReadEnd(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_benign_errors(png, 1);
    png_read_end(png, nullptr);
    return true;
}

ImageStatus Failure(const PngContext& context) {
    if (context.OutOfMemory) return Refuse(ImageFault::OutOfMemory, "out of memory");
    if (context.RanOut) return Refuse(ImageFault::Truncated, "truncated PNG");
    return Refuse(ImageFault::Corrupt, std::string("corrupt PNG: ") + context.Message);
}

} // namespace

ImageStatus DecodePng(const uint8_t* bytes, size_t size, DecodedImage* out) {
    // The size is judged from the header chunk, which comes first, before libpng reads
    // on: an oversized file is refused as that even when the rest is missing.
    if (size >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
        const auto be32 = [&](size_t at) {
            return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
                   bytes[at + 3];
        };
        if (ImageStatus status = CheckDimensions("PNG", be32(16), be32(20)); status.Fault == ImageFault::TooLarge)
            return status;
    }
    PngContext context{bytes, size, 0, false, false, {}};
    PngReadStructs structs(&context);
    if (!structs.Info()) return Refuse(ImageFault::OutOfMemory, "out of memory");
    PngHeader header{};
    if (!ReadHeader(structs.Png(), structs.Info(), &header)) return Failure(context);
    if (ImageStatus status = CheckDimensions("PNG", header.Width, header.Height); !status.Ok()) return status;

    DecodedImage picture;
    if (ImageStatus status = AllocatePicture(header.Width, header.Height, &picture); !status.Ok()) return status;
    std::vector<png_bytep> rows;
    try {
        rows.resize(header.Height);
    } catch (const std::bad_alloc&) {
        return Refuse(ImageFault::OutOfMemory, "out of memory");
    }
    const size_t rowBytes = size_t{header.Width} * 4;
    for (png_uint_32 y = 0; y < header.Height; ++y)
        rows[y] = picture.Rgba.data() + y * rowBytes;
    if (!ReadPixels(structs.Png(), structs.Info(), rows.data(), rowBytes)) return Failure(context);
    if (!ReadEnd(structs.Png())) {
        if (context.RanOut) return Refuse(ImageFault::Truncated, "truncated PNG: it ends before its IEND chunk");
        return Failure(context);
    }
    *out = std::move(picture);
    return {};
}

} // namespace lumivo::image
