// Text that came from outside (a data file's names and cells, a datagram's
// fields) quoted for a one-line message: what cannot be shown is escaped,
// and long text is cut, so a message stays one readable line whatever the
// input held.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace panel {

// Characters of quoted text kept before it is cut with "…".
constexpr size_t kQuoteChars = 60;

// The text in double quotes. Control characters, invalid UTF-8 and the
// characters a terminal does not show as themselves (line and paragraph
// separators, direction marks, a byte-order mark) are escaped as \n, \t,
// \xNN or \uNNNN; a quote or backslash gets a backslash. After max_chars
// characters the rest is left out and "…" ends the text.
std::string Quote(std::string_view text, size_t max_chars = kQuoteChars);
// The same, appended to *out: no allocation while out's capacity holds it
// (at most 6 * max_chars + 5 bytes).
void AppendQuoted(std::string* out, std::string_view text, size_t max_chars = kQuoteChars);
// True when Quote would show the text unchanged between its quotes: it
// needs no escape and no cut.
bool ShowsAsIs(std::string_view text, size_t max_chars = kQuoteChars);
// The text as it is where ShowsAsIs holds and it is not empty, else quoted:
// for names that read plainly in a message as long as they are plain.
std::string QuoteIfNeeded(std::string_view text, size_t max_chars = kQuoteChars);

}  // namespace panel
