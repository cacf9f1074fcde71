// A particle image decoded as the engine will decode it, only to learn whether it can be.
#include "ImageCheck.h"

#include "image/ImageDecoder.h"

namespace lumivo::host {

static_assert(kMaxImageSide == image::kMaxImageDimension, "the hosts state the decoder's own limit");

std::optional<std::string> ImageProblem(const std::string& path) {
    image::DecodedImage picture;
    const image::ImageStatus status = image::LoadImageFile(path.c_str(), &picture);
    if (status.Ok()) return std::nullopt;
    return status.Reason;
}

} // namespace lumivo::host
