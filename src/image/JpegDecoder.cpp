// JPEG (baseline, progressive, arithmetic-coded; grey, colour and CMYK) through
// libjpeg-turbo. Its errors leave by longjmp, which skips C++ destructors: every call
// into it runs inside a guarded function whose frame holds only plain values, and the
// pixels live in the caller, outside the jump. The decompressor is destroyed by its
// owner whichever way the guarded part ended.
#include <cstdio> // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <string_view>

#include "image/FormatDecoders.h"

namespace lumivo::image {
namespace {

// A progressive file may hold any number of scans, each a pass over the whole picture;
// real encoders write about ten.
constexpr int kMaxScans = 256;
// Memory for the coefficients a progressive file needs, held all at once.
constexpr long kMaxJpegMemory = long{256} << 20;

// Trivially destructible, first member the library's: the handlers find it from the
// manager pointer.
struct JpegErrors {
    jpeg_error_mgr Manager;
    jpeg_progress_mgr Progress;
    std::jmp_buf Jump;
    bool RanOut;
    bool TooManyScans;
    int Code;
    int Parameter;
    char Message[JMSG_LENGTH_MAX];
};

JpegErrors* ErrorsOf(j_common_ptr info) { return reinterpret_cast<JpegErrors*>(info->err); }

[[noreturn]] void OnError(j_common_ptr info) {
    JpegErrors* errors = ErrorsOf(info);
    errors->Code = info->err->msg_code;
    errors->Parameter = info->err->msg_parm.i[0];
    info->err->format_message(info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

// A warning is the library going on past damage (grey where the data ended or hit a
// marker, guesses after a bad code): a file that needs one is refused like any broken
// file. Trace messages (level 0 and up) are kept quiet.
void OnMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    if (info->err->msg_code == JWRN_JPEG_EOF) {
        ErrorsOf(info)->RanOut = true;
        std::longjmp(ErrorsOf(info)->Jump, 1);
    }
    OnError(info);
}

void OnProgress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > kMaxScans) {
        ErrorsOf(info)->TooManyScans = true;
        std::longjmp(ErrorsOf(info)->Jump, 1);
    }
}

struct JpegDecompressor {
    jpeg_decompress_struct Info;
    JpegErrors Errors;
    bool Created;
};

// Guarded: makes the decompressor and reads the header.
bool ReadHeader(JpegDecompressor* d, const uint8_t* bytes, size_t size) {
    if (setjmp(d->Errors.Jump)) return false;
    d->Info.err = jpeg_std_error(&d->Errors.Manager);
    d->Errors.Manager.error_exit = OnError;
    d->Errors.Manager.emit_message = OnMessage;
    jpeg_create_decompress(&d->Info);
    d->Created = true;
    d->Info.mem->max_memory_to_use = kMaxJpegMemory;
    d->Errors.Progress.progress_monitor = OnProgress;
    d->Info.progress = &d->Errors.Progress;
    jpeg_mem_src(&d->Info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&d->Info, TRUE);
    return true;
}

// Adobe's CMYK files store the inks inverted, as most CMYK JPEGs are.
void CmykRowToRgba(uint8_t* row, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        row[0] = static_cast<uint8_t>((c * k + 127) / 255);
        row[1] = static_cast<uint8_t>((m * k + 127) / 255);
        row[2] = static_cast<uint8_t>((y * k + 127) / 255);
        row[3] = 255;
    }
}

// Guarded: decodes every row into pixels (width x height x 4 bytes).
bool ReadPixels(JpegDecompressor* d, uint8_t* pixels) {
    if (setjmp(d->Errors.Jump)) return false;
    jpeg_decompress_struct& info = d->Info;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4 || info.output_width != info.image_width || info.output_height != info.image_height)
        ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
    const size_t rowBytes = size_t{info.output_width} * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + size_t{info.output_scanline} * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk) CmykRowToRgba(row, info.output_width, info.saw_Adobe_marker);
    }
    return true;
}

ImageStatus Failure(const JpegErrors& errors) {
    if (errors.RanOut) return Refuse(ImageFault::Truncated, "truncated JPEG");
    if (errors.TooManyScans)
        return Refuse(ImageFault::Corrupt, "corrupt JPEG: more than " + std::to_string(kMaxScans) + " scans");
    switch (errors.Code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        return Refuse(ImageFault::OutOfMemory, "out of memory");
    case JERR_BAD_PRECISION:
        return Refuse(ImageFault::Unsupported, "unsupported: a " + std::to_string(errors.Parameter) + "-bit JPEG");
    case JERR_SOF_UNSUPPORTED:
        return Refuse(ImageFault::Unsupported, "unsupported: a lossless or hierarchical JPEG");
    default: {
        // The library's warnings start with the words our message starts with.
        constexpr std::string_view kLibraryPrefix = "Corrupt JPEG data: ";
        std::string_view message = errors.Message;
        if (message.starts_with(kLibraryPrefix)) message.remove_prefix(kLibraryPrefix.size());
        return Refuse(ImageFault::Corrupt, "corrupt JPEG: " + std::string(message));
    }
    }
}

class DecompressorOwner {
  public:
    explicit DecompressorOwner(JpegDecompressor* d) : m_D(d) {}
    ~DecompressorOwner() {
        if (m_D->Created) jpeg_destroy_decompress(&m_D->Info);
    }
    DecompressorOwner(const DecompressorOwner&) = delete;
    DecompressorOwner& operator=(const DecompressorOwner&) = delete;

  private:
    JpegDecompressor* m_D;
};

} // namespace

ImageStatus DecodeJpeg(const uint8_t* bytes, size_t size, DecodedImage* out) {
    JpegDecompressor d;
    std::memset(&d, 0, sizeof d);
    DecompressorOwner owner(&d);
    if (!ReadHeader(&d, bytes, size)) return Failure(d.Errors);
    if (ImageStatus status = CheckDimensions("JPEG", d.Info.image_width, d.Info.image_height); !status.Ok())
        return status;
    DecodedImage picture;
    if (ImageStatus status = AllocatePicture(d.Info.image_width, d.Info.image_height, &picture); !status.Ok())
        return status;
    if (!ReadPixels(&d, picture.Rgba.data())) return Failure(d.Errors);
    *out = std::move(picture);
    return {};
}

} // namespace lumivo::image
