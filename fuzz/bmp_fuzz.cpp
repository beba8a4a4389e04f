// Fuzzes the bitmap decoder: any bytes give a picture whose size matches
// its header, or an error; never a read outside the input.
#include <cstdlib>

#include "module/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    panel::Bitmap bitmap;
    panel::DibInfo info;
    std::string err;
    if (panel::DecodeDib(data, size, &bitmap, &info, &err)) {
        if (bitmap.width != info.width || bitmap.height != info.height ||
            bitmap.pixels.size() < size_t(bitmap.stride) * size_t(bitmap.height))
            std::abort();
    } else if (err.empty()) {
        std::abort();  // every refusal says why
    }
    return 0;
}
