// Quoting untrusted text: every character a terminal would act on or hide
// escaped, UTF-8 kept whole, long text cut by characters.
#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using panel::Quote;

TEST(Quote, EscapesWhatATerminalWouldActOnOrHide) {
    const struct {
        const char* name;
        std::string text;
        std::string quoted;
    } cases[] = {
        {"plain", "airspeed", "\"airspeed\""},
        {"empty", "", "\"\""},
        {"escape sequence", "\x1b[31mred\x1b[0m", "\"\\x1b[31mred\\x1b[0m\""},
        {"line ends and tab", "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "\"a\\x00b\\x7f\""},
        {"quote and backslash", "say \"hi\\\"", "\"say \\\"hi\\\\\\\"\""},
        {"UTF-8 kept", "Z\xC3\xBCrich 20\xC2\xB0" "C", "\"Z\xC3\xBCrich 20\xC2\xB0" "C\""},
        {"four-byte UTF-8 kept", "\xF0\x9F\x9B\xA9", "\"\xF0\x9F\x9B\xA9\""},
        {"C1 control", "a\xC2\x85z", "\"a\\u0085z\""},
        {"byte-order mark", "\xEF\xBB\xBFtime", "\"\\ufefftime\""},
        {"line separator", "a\xE2\x80\xA8z", "\"a\\u2028z\""},
        {"right-to-left override", "a\xE2\x80\xAEz", "\"a\\u202ez\""},
        {"stray byte", "a\xFFz", "\"a\\xffz\""},
        {"lone continuation byte", "\x80", "\"\\x80\""},
        {"overlong slash", "\xC0\xAF", "\"\\xc0\\xaf\""},
        {"surrogate", "\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},
        {"cut sequence at the end", "ok\xE2\x82", "\"ok\\xe2\\x82\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Quote(c.text), c.quoted) << c.name;
}

// Long text is cut after 60 characters, counted as characters (an escape
// is one), and never inside one; 60 exactly is whole.
TEST(Quote, CutsLongTextByCharacters) {
    EXPECT_EQ(Quote(std::string(60, 'a')), "\"" + std::string(60, 'a') + "\"");
    EXPECT_EQ(Quote(std::string(61, 'a')), "\"" + std::string(60, 'a') + "\xE2\x80\xA6\"");
    std::string umlauts;
    for (int i = 0; i < 100; ++i) umlauts += "\xC3\xBC";
    EXPECT_EQ(Quote(umlauts), "\"" + umlauts.substr(0, 120) + "\xE2\x80\xA6\"");
    EXPECT_EQ(Quote(std::string(100, '\n')), "\"" + [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "\\n";
        return s;
    }() + "\xE2\x80\xA6\"");
    EXPECT_EQ(Quote("abcdef", 3), "\"abc\xE2\x80\xA6\"");
    // A cell of many megabytes costs a message no more than any other.
    const std::string huge(8 << 20, '\x1b');
    EXPECT_LE(Quote(huge).size(), 6 * panel::kQuoteChars + 5);
}

TEST(Quote, PlainTextShowsAsIsAndOnlyThat) {
    const struct {
        std::string text;
        bool as_is;
        std::string shown;
    } cases[] = {
        {"airspeed", true, "airspeed"},
        {"Kestrin.gau", true, "Kestrin.gau"},
        {"t\xC3\xA9te", true, "t\xC3\xA9te"},
        {"", true, "\"\""},  // as is, but nothing to see: quoted all the same
        {"a\tb", false, "\"a\\tb\""},
        {"a\"b", false, "\"a\\\"b\""},
        {std::string(61, 'x'), false, "\"" + std::string(60, 'x') + "\xE2\x80\xA6\""},
        {"\xEF\xBB\xBFtime", false, "\"\\ufefftime\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel::ShowsAsIs(c.text), c.as_is) << c.text;
        EXPECT_EQ(panel::QuoteIfNeeded(c.text), c.shown) << c.text;
    }
}

// Appending into a string with room allocates nothing: the live feed
// builds its messages so, datagram after datagram.
TEST(Quote, AppendsWithinTheRoomGiven) {
    std::string out;
    out.reserve(6 * panel::kQuoteChars + 5 + 10);
    const char* data = out.data();
    out += "field 2: ";
    panel::AppendQuoted(&out, std::string(5000, '\xE2'));
    EXPECT_EQ(out.data(), data);
    EXPECT_EQ(out.rfind("field 2: \"\\xe2\\xe2", 0), 0u) << out;
}

}  // namespace
