// Quoting untrusted text for messages: escapes by UTF-8 character, cut by
// characters, never splitting one.
#include "base/quote.h"

#include <algorithm>
#include <cstdint>

namespace panel {
namespace {

// The length of the valid UTF-8 sequence starting text[i] and its code
// point; 0 when the bytes there are not one (a stray continuation byte, an
// overlong form, a surrogate, a cut sequence).
size_t Utf8At(std::string_view text, size_t i, uint32_t* cp) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    const uint8_t c = b(0);
    if (c < 0x80) return (*cp = c, 1);
    size_t n = 0;
    uint32_t min = 0;
    if ((c & 0xE0) == 0xC0) n = 2, *cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, *cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, *cp = c & 0x07, min = 0x10000;
    else return 0;
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        *cp = (*cp << 6) | (b(k) & 0x3F);
    }
    if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
    return n;
}

// Characters a terminal acts on or does not show: C0 and C1 controls,
// DEL, line and paragraph separators, direction marks and embeddings, and
// the zero-width no-break space (a byte-order mark).
bool Hidden(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void AppendQuoted(std::string* out, std::string_view text, size_t max_chars) {
    out->push_back('"');
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++chars) {
        if (chars == max_chars) {
            out->append("\xE2\x80\xA6");  // …
            break;
        }
        uint32_t cp = 0;
        const size_t n = Utf8At(text, i, &cp);
        if (n == 0) {
            const uint8_t c = static_cast<uint8_t>(text[i++]);
            out->append("\\x");
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 15]);
            continue;
        }
        if (cp == '"' || cp == '\\') {
            out->push_back('\\');
            out->push_back(char(cp));
        } else if (cp == '\n') {
            out->append("\\n");
        } else if (cp == '\r') {
            out->append("\\r");
        } else if (cp == '\t') {
            out->append("\\t");
        } else if (Hidden(cp) && cp < 0x80) {
            out->append("\\x");
            out->push_back(kHex[cp >> 4]);
            out->push_back(kHex[cp & 15]);
        } else if (Hidden(cp)) {
            out->append("\\u");
            for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kHex[(cp >> shift) & 15]);
        } else {
            out->append(text.substr(i, n));
        }
        i += n;
    }
    out->push_back('"');
}

std::string Quote(std::string_view text, size_t max_chars) {
    std::string out;
    out.reserve(std::min(text.size(), max_chars) * 6 + 5);
    AppendQuoted(&out, text, max_chars);
    return out;
}

bool ShowsAsIs(std::string_view text, size_t max_chars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++chars) {
        uint32_t cp = 0;
        const size_t n = Utf8At(text, i, &cp);
        if (chars == max_chars || n == 0 || cp == '"' || cp == '\\' || Hidden(cp)) return false;
        i += n;
    }
    return true;
}

std::string QuoteIfNeeded(std::string_view text, size_t max_chars) {
    return !text.empty() && ShowsAsIs(text, max_chars) ? std::string(text) : Quote(text, max_chars);
}

}  // namespace panel
