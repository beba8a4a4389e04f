// The mouse cursors that gauges ask for in their mouse areas, by number, as
// the host names and shows them. Every front end (probe, the window, the
// browser panel) takes names and meanings from this one table.
#pragma once

#include <cstdint>

namespace panel {

struct CursorInfo {
    int32_t id;           // MOUSERECT.cursor
    const char* name;     // e.g. "hand"
    const char* meaning;  // what the area under it does
};

// The cursor a number stands for; nullptr for a number no module uses, which
// front ends show as the ordinary arrow.
const CursorInfo* FindCursor(int32_t id);

}  // namespace panel
