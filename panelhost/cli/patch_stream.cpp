// PNG patches written straight into a stream message with zlib: the chunks
// by hand, one IDAT, each row with the Sub filter (the panel's flat faces
// and gradients pack well with it at zlib's quickest level).
#include "patch_stream.h"

#include <algorithm>
#include <cstring>

#include "draw/pixel.h"

namespace panelhost {
namespace {

// Appends v as four big-endian bytes, the order used by every number in both the message and the
// PNG chunks.
void Put32(std::string* out, uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out->append(b, 4);
}

// Overwrites four bytes already in the string, big-endian. This fills in lengths and counts that
// were written as zero before the bytes after them were known; at + 4 must not pass the string's
// size.
void Set32(std::string* out, size_t at, uint32_t v) {
    (*out)[at] = char(v >> 24);
    (*out)[at + 1] = char(v >> 16);
    (*out)[at + 2] = char(v >> 8);
    (*out)[at + 3] = char(v);
}

// The chunk's CRC over its type and data, which end the string.
void EndChunk(std::string* out, size_t type_at) {
    // The CRC covers the chunk's four type bytes and its data, but not the length before them. For
    // IHDR that is 4 + 13 = 17 bytes.
    const auto* p = reinterpret_cast<const Bytef*>(out->data() + type_at);
    Put32(out, uint32_t(crc32(0, p, uInt(out->size() - type_at))));
}

}  // namespace

// If deflateInit fails, ready_ stays false. Add then reports an error instead of compressing, and
// the destructor skips deflateEnd.
PatchWriter::PatchWriter() { ready_ = deflateInit(&z_, Z_BEST_SPEED) == Z_OK; }

PatchWriter::~PatchWriter() {
    if (ready_) deflateEnd(&z_);
}

// Begin must come before Add and End. It writes the 22-byte head (kPatchMessageHead), and clearing
// the string keeps its capacity.
void PatchWriter::Begin(std::string* msg, int panel_w, int panel_h, uint32_t frame, uint8_t flags) {
    msg->clear();
    Put32(msg, 0);  // the length, once known
    msg->push_back('P');
    msg->push_back(char(flags));
    Put32(msg, uint32_t(panel_w));
    Put32(msg, uint32_t(panel_h));
    Put32(msg, frame);
    Put32(msg, 0);  // the patches, once known
    patches_ = 0;
}

void PatchWriter::End(std::string* msg) {
    // The length counts the bytes after its own field, hence size - 4.
    Set32(msg, 0, uint32_t(msg->size() - 4));
    // The patch count is the head's last u32, at offset 18.
    Set32(msg, kPatchMessageHead - 4, patches_);
}

bool PatchWriter::Add(std::string* msg, const panel::Bitmap& image, const panel::Rect& given, std::string* err) {
    // A box partly off the image keeps only its overlap. A box wholly off writes nothing and still
    // succeeds, so patches_ does not count it.
    const panel::Rect box = given.Intersect(image.bounds());
    if (box.empty()) return true;
    if (!ready_) return (*err = "cannot encode a patch: zlib did not start", false);
    bool opaque = true;
    // The scan stops at the first pixel whose alpha is not 255, since one such pixel already means
    // RGBA.
    for (int y = box.y; y < box.y + box.height && opaque; ++y) {
        const uint8_t* p = image.at(box.x, y);
        for (int x = 0; x < box.width; ++x)
            if (p[size_t(x) * 4 + 3] != 255) {
                opaque = false;
                break;
            }
    }
    // For example, an opaque box 3 wide gives bpp 3 and row_bytes 9, and row_ holds 10 bytes
    // including the filter-type byte.
    const size_t bpp = opaque ? 3 : 4, row_bytes = size_t(box.width) * bpp;
    row_.resize(row_bytes + 1);
    raw_.resize(row_bytes);
    out_.resize(65536);

    const size_t patch_at = msg->size();
    Put32(msg, uint32_t(box.x));
    Put32(msg, uint32_t(box.y));
    Put32(msg, uint32_t(box.width));
    Put32(msg, uint32_t(box.height));
    // This is the patch head's PNG length, at patch_at + 16; it is filled in once IEND is written.
    Put32(msg, 0);  // the PNG's bytes, once known
    const size_t png_at = msg->size();
    msg->append("\x89PNG\r\n\x1a\n", 8);
    Put32(msg, 13);
    size_t type_at = msg->size();
    msg->append("IHDR", 4);
    Put32(msg, uint32_t(box.width));
    Put32(msg, uint32_t(box.height));
    const char ihdr[5] = {8, char(opaque ? 2 : 6), 0, 0, 0};  // 8 bits, RGB or RGBA, deflate, filters, no interlace
    msg->append(ihdr, 5);
    EndChunk(msg, type_at);
    // The IDAT length is unknown until compression ends.
    const size_t idat_at = msg->size();
    Put32(msg, 0);  // the data's bytes, once known
    type_at = msg->size();
    msg->append("IDAT", 4);

    // Resetting makes each patch a complete zlib stream of its own, so every PNG decodes alone.
    deflateReset(&z_);
    for (int y = 0; y < box.height; ++y) {
        const uint8_t* in = image.at(box.x, box.y + y);
        uint8_t* raw = raw_.data();
        if (opaque) {
            for (int x = 0; x < box.width; ++x) std::memcpy(raw + size_t(x) * 3, in + size_t(x) * 4, 3);
        } else {
            panel::StraightRow(in, box.width, raw);
        }
        // Sub: each byte less the one a pixel to its left.
        row_[0] = 1;
        // The first pixel has none to its left, so it is copied unchanged. The differences wrap
        // modulo 256; for example, R values 10, 20, 30 become 10, 10, 10.
        std::memcpy(&row_[1], raw, bpp);
        for (size_t i = bpp; i < row_bytes; ++i) row_[1 + i] = uint8_t(raw[i] - raw[i - bpp]);
        z_.next_in = row_.data();
        z_.avail_in = uInt(row_.size());
        // Only the last row finishes the stream; earlier rows let zlib hold data back.
        const int flush = y + 1 == box.height ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z_.next_out = out_.data();
            z_.avail_out = uInt(out_.size());
            rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) return (*err = "cannot encode a patch: compression failed", false);
            // Deflate is called again while the 64 KiB buffer came back full, and on the last row
            // until Z_STREAM_END.
            msg->append(reinterpret_cast<const char*>(out_.data()), out_.size() - z_.avail_out);
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    // The data length runs from the type's start to the end, less the four type bytes.
    Set32(msg, idat_at, uint32_t(msg->size() - type_at - 4));
    EndChunk(msg, type_at);
    // IEND carries no data.
    Put32(msg, 0);
    type_at = msg->size();
    msg->append("IEND", 4);
    EndChunk(msg, type_at);
    Set32(msg, patch_at + 16, uint32_t(msg->size() - png_at));
    ++patches_;
    return true;
}

void ChangedWithin(const panel::Bitmap& now, panel::Bitmap* before, const std::vector<panel::Rect>& boxes,
                   std::vector<panel::Rect>* out) {
    out->clear();
    for (const panel::Rect& given : boxes) {
        const panel::Rect box = given.Intersect(now.bounds());
        if (box.empty()) continue;
        const size_t bytes = size_t(box.width) * 4;
        // left starts at width and right at -1, so the first changed row sets both.
        int top = -1, bottom = -1, left = box.width, right = -1;
        for (int y = box.y; y < box.y + box.height; ++y) {
            const uint8_t* a = now.at(box.x, y);
            uint8_t* b = before->row(y) + size_t(box.x) * 4;
            if (std::memcmp(a, b, bytes) == 0) continue;
            if (top < 0) top = y;
            bottom = y;
            // Only the columns outside those already known to differ are looked at.
            int x = 0;
            while (x < left && std::memcmp(a + size_t(x) * 4, b + size_t(x) * 4, 4) == 0) ++x;
            left = std::min(left, x);
            // The scan from the right stops at right, the column already known to differ.
            x = box.width - 1;
            while (x > right && std::memcmp(a + size_t(x) * 4, b + size_t(x) * 4, 4) == 0) --x;
            right = std::max(right, x);
            // The box's whole row is copied only for rows that differed, so a second call finds
            // nothing.
            std::memcpy(b, a, bytes);
        }
        // Column offsets are relative to the box. With box x 0, left 2, right 2 and top and bottom
        // 1, the result is {2, 1, 1, 1}.
        if (top >= 0) out->push_back({box.x + left, top, right - left + 1, bottom - top + 1});
    }
}

}  // namespace panelhost
