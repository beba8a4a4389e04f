// PNG files: the bitmap encoded, then written through an output file, so a
// failed write leaves no half picture and never removes what the path named.
#include "draw/png_writer.h"

#include <cstdio>

#include "base/output_file.h"

namespace panel {

bool WritePng(const Bitmap& b, const std::string& path, std::string* err) {
    std::string bytes;
    if (!EncodePng(b, &bytes, err, PngEffort::kSmall)) {
        *err = "cannot write " + path + ": " + *err;
        return false;
    }
    OutputFile out;
    if (!out.Open(path, OutputFile::kReplace, err)) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), out.file());  // Commit checks every write
    return out.Commit(err);
}

}  // namespace panel
