// A bitmap as a PNG file, or as PNG bytes in memory: straight (not
// premultiplied) RGBA, 8 bits per channel. One writer over the encoder each
// build has: png_encoder_libpng.cpp, or png_encoder_zlib.cpp where libpng
// is not packaged (the Windows host).
#pragma once

#include <string>

#include "draw/bitmap.h"

namespace panel {

// kFast: zlib's lowest level and the Sub filter alone, several times quicker
// than the defaults for a little more size, for a panel served every
// frame. kSmall: the defaults, for files.
enum class PngEffort { kFast, kSmall };

bool EncodePng(const Bitmap& bitmap, std::string* out, std::string* err, PngEffort effort = PngEffort::kFast);

// Written whole or not at all, through base/output_file.h.
bool WritePng(const Bitmap& bitmap, const std::string& path, std::string* err);

}  // namespace panel
