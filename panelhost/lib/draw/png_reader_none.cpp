// PNG input for builds without libpng (the Windows host): every picture is
// refused with one line, so that --backdrop FILE.png exits 1 there.
#include "draw/png_reader.h"

namespace panel {

bool ReadPng(const std::string& path, Bitmap*, std::string* err) {
    *err = path + ": PNG pictures cannot be read by this build of the host (it has no libpng)";
    return false;
}

}  // namespace panel
