// Colours written as text, as layout files and the command line take them.
#pragma once

#include <cstdint>
#include <string_view>

namespace panel {

// "#rrggbb" in hexadecimal, or "R,G,B" in decimal with each from 0 to 255;
// nothing around them. False, leaving rgb as it was, for anything else.
bool ParseColour(std::string_view text, uint8_t rgb[3]);

}  // namespace panel
