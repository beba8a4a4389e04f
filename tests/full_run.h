// Whether the slowest test loops run whole. By default they take a sample
// that still reaches every case they hold; `make ci` sets PANEL_FULL_TESTS=1
// and they run in full.
#pragma once

#include <cstdlib>
#include <cstring>

inline bool FullTests() {
    const char* v = std::getenv("PANEL_FULL_TESTS");
    return v && std::strcmp(v, "1") == 0;
}
