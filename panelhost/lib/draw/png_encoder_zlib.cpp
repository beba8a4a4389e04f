// PNG bytes made directly with zlib, for builds without libpng (the Windows
// host: Debian packages zlib for MinGW, not libpng). One IDAT chunk, no
// filtering: the same pixels as the libpng encoder.
#include "draw/png_writer.h"

#include <zlib.h>

#include <vector>

#include "draw/pixel.h"

namespace panel {
namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>* out, const char type[4], const std::vector<uint8_t>& data) {
    Put32(out, uint32_t(data.size()));
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    Put32(out, uint32_t(crc32(0, out->data() + start, uInt(out->size() - start))));
}

}  // namespace

bool EncodePng(const Bitmap& b, std::string* out, std::string* err, PngEffort effort) {
    // Each row: filter type 0, then straight RGBA.
    const size_t row_bytes = size_t(b.width) * 4 + 1;
    std::vector<uint8_t> raw(size_t(b.height) * row_bytes);
    for (int y = 0; y < b.height; ++y) StraightRow(b.row(y), b.width, &raw[size_t(y) * row_bytes + 1]);
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    const int level = effort == PngEffort::kFast ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), level) != Z_OK) {
        *err = "cannot encode PNG: compression failed";
        return false;
    }
    packed.resize(packed_size);

    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    Put32(&header, uint32_t(b.width));
    Put32(&header, uint32_t(b.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, not interlaced
    Chunk(&file, "IHDR", header);
    Chunk(&file, "IDAT", packed);
    Chunk(&file, "IEND", {});
    out->assign(file.begin(), file.end());
    return true;
}

}  // namespace panel
