// The table of cursor numbers; see cursors.h.
#include "panel/cursors.h"


#include "gauge_interface.h"

namespace panel {
namespace {

// Looked up by a linear scan, so if two rows shared an id, only the earlier one would ever be
// found.
const CursorInfo kCursors[] = {
    {MOUSE_CURSOR_NONE, "none", "no cursor of its own: the ordinary arrow"},
    {MOUSE_CURSOR_UPARROW, "up", "the upper half of a stepping control: steps one way"},
    {MOUSE_CURSOR_DOWNARROW, "down", "the lower half of a stepping control: steps the other way"},
    {MOUSE_CURSOR_HAND, "hand", "a push area: a click acts"},
};

}  // namespace

const CursorInfo* FindCursor(int32_t id) {
    // Range-for over the array itself, so rows added to the table are searched with no count to
    // update.
    for (const CursorInfo& c : kCursors)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace panel
