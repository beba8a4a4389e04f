// Colours written as text.
#include "draw/colour.h"

namespace panel {
namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character, which ParseColour
// takes as a refusal.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 0 to 255 in decimal, one to three digits.
bool Byte(std::string_view text, uint8_t* out) {
    // Capping the length at three digits keeps v at most 999, so the loop cannot overflow; "007"
    // passes, "0255" does not.
    if (text.empty() || text.size() > 3) return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v > 255) return false;
    *out = uint8_t(v);
    return true;
}

}  // namespace

bool ParseColour(std::string_view text, uint8_t rgb[3]) {
    uint8_t c[3];
    if (!text.empty() && text[0] == '#') {
        // Exactly six characters must follow '#', so trailing spaces or a zero byte fail here.
        if (text.size() != 7) return false;
        for (size_t k = 0; k < 3; ++k) {
            const int hi = HexDigit(text[1 + 2 * k]), lo = HexDigit(text[2 + 2 * k]);
            if (hi < 0 || lo < 0) return false;
            // For example "2a" gives 2 * 16 + 10 = 42.
            c[k] = uint8_t(hi * 16 + lo);
        }
    } else {
        // c2 stays npos whenever c1 is, so the next test catches a missing first or second comma.
        const size_t c1 = text.find(','), c2 = c1 == text.npos ? c1 : text.find(',', c1 + 1);
        if (c2 == text.npos || text.find(',', c2 + 1) != text.npos) return false;
        // An empty field, as in ",1,2" or "1,,2", fails Byte's empty check.
        if (!Byte(text.substr(0, c1), &c[0]) || !Byte(text.substr(c1 + 1, c2 - c1 - 1), &c[1]) ||
            !Byte(text.substr(c2 + 1), &c[2]))
            return false;
    }
    // Written only after all three channels parse, so any refusal leaves rgb untouched.
    for (int k = 0; k < 3; ++k) rgb[k] = c[k];
    return true;
}

}  // namespace panel
