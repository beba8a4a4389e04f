// PNG output written directly with zlib, for builds without libpng (the
// Windows host: Debian packages zlib for MinGW, not libpng). One IDAT chunk,
// no filtering: the same pixels as the libpng writer.
#include "draw/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

bool WritePng(const Bitmap& b, const std::string& path, std::string* err) {
    // Each row: filter type 0, then straight RGBA.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(b.height) * (size_t(b.width) * 4 + 1));
    for (int y = 0; y < b.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* s = b.at(x, y);
            const unsigned a = s[3];
            for (int k = 0; k < 3; ++k) raw.push_back(a == 0 ? 0 : uint8_t(std::min(255u, (s[k] * 255u + a / 2) / a)));
            raw.push_back(uint8_t(a));
        }
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), Z_BEST_SPEED) != Z_OK) {
        *err = "cannot write " + path + ": compression failed";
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

    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    const bool closed = f && std::fclose(f) == 0;
    if (!written || !closed) {
        *err = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace panel
