// Reading a PNG file into a bitmap: the pictures drawn under a rendered
// gauge.
#pragma once

#include <string>

#include "draw/bitmap.h"

namespace panel {

// The largest width or height read; a file that claims more is refused
// before any pixel memory is taken.
inline constexpr int kMaxPngSide = 16384;

// Any PNG that libpng reads, as premultiplied RGBA.
bool ReadPng(const std::string& path, Bitmap* out, std::string* err);

}  // namespace panel
