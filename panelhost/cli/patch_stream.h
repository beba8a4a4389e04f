// The patch stream the browser page draws the panel from: each message one
// frame, as PNG patches of the panel image laid at their places, so that a
// frame in which a needle moved costs the needle's box, not the panel.
//
// A message, every number big-endian:
//   u32  bytes that follow
//   u8   'P'
//   u8   flags: kWhole (the patch is the whole panel: a watcher's first
//        frame, or one after it fell behind), kHeld (the feed is stale and
//        the panel shows the stale mark)
//   u32  panel width, u32 panel height, u32 frame number
//   u32  patches, then each: u32 x, y, width, height, u32 PNG bytes, the PNG
// A message of no patches says the server is still there.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/bitmap.h"

namespace panelhost {

constexpr uint8_t kPatchWhole = 1, kPatchHeld = 2;
constexpr size_t kPatchMessageHead = 4 + 1 + 1 + 4 * 4;
constexpr size_t kPatchHead = 5 * 4;

// Writes messages. It owns a deflate stream and a row buffer kept from one
// patch to the next, so that once they have grown, a frame allocates nothing
// (the message's string too keeps its capacity when given back cleared).
class PatchWriter {
public:
    PatchWriter();
    ~PatchWriter();
    PatchWriter(const PatchWriter&) = delete;
    PatchWriter& operator=(const PatchWriter&) = delete;

    void Begin(std::string* msg, int panel_w, int panel_h, uint32_t frame, uint8_t flags);
    // The box of the image (premultiplied RGBA) as one PNG patch: RGB when
    // every pixel in it is opaque, as a panel's are, which skips undoing the
    // premultiplication and a quarter of the bytes; RGBA otherwise.
    bool Add(std::string* msg, const panel::Bitmap& image, const panel::Rect& box, std::string* err);
    void End(std::string* msg);

private:
    z_stream z_{};
    bool ready_ = false;
    std::vector<uint8_t> row_, raw_, out_;
    uint32_t patches_ = 0;
};

// The boxes in which `now` differs from `before`, each of `boxes` shrunk to
// the rows and columns that changed (left out when none did); `before` then
// takes those pixels of `now`, so that it stays what the watchers were sent.
// `before` must be the same size as `now`.
void ChangedWithin(const panel::Bitmap& now, panel::Bitmap* before, const std::vector<panel::Rect>& boxes,
                   std::vector<panel::Rect>* out);

}  // namespace panelhost
