// Writing a bitmap as a PNG file.
#pragma once

#include <string>

#include "draw/bitmap.h"

namespace panel {

// Straight (not premultiplied) RGBA, 8 bits per channel.
bool WritePng(const Bitmap& bitmap, const std::string& path, std::string* err);
// The same PNG into memory, for a panel served over HTTP.
bool EncodePng(const Bitmap& bitmap, std::string* out, std::string* err);

}  // namespace panel
