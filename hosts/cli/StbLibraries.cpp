// The one translation unit that compiles the stb image decoder and resizer.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include "ImageFiles.h"

// Background pictures come from users: refuse absurd dimensions before allocating.
#define STBI_MAX_DIMENSIONS lumivo::cli::kMaxBackgroundSide
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
