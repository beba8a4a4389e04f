// Colour text: both forms, and what either refuses.
#include "draw/colour.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace panel {
namespace {

TEST(Colour, ReadsBothForms) {
    const struct {
        const char* text;
        std::array<uint8_t, 3> rgb;
    } cases[] = {
        {"#2a2d30", {0x2a, 0x2d, 0x30}}, {"#FFFFFF", {255, 255, 255}}, {"#000000", {0, 0, 0}},
        {"0,0,0", {0, 0, 0}},             {"255,128,7", {255, 128, 7}}, {"007,08,9", {7, 8, 9}},
    };
    for (const auto& c : cases) {
        // Starting values no case expects, so a success that skipped a channel would show.
        uint8_t rgb[3] = {1, 2, 3};
        ASSERT_TRUE(ParseColour(c.text, rgb)) << c.text;
        EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}), c.rgb) << c.text;
    }
}

TEST(Colour, RefusesTheRestLeavingTheColour) {
    // One refusal each: wrong hex length, a space, a missing '#', a byte over 255, too few or too
    // many commas, an empty field, a sign or a prefix.
    for (const char* text : {"", "#", "#12345", "#1234567", "#12345g", "# 12345", "2a2d30", "#2a2d30 ",
                             "256,0,0", "1,2", "1,2,3,4", ",1,2", "1,,2", "1,2,", "-1,2,3", "+1,2,3", "1, 2,3",
                             "1000,0,0", "0x10,0,0"}) {
        uint8_t rgb[3] = {1, 2, 3};
        EXPECT_FALSE(ParseColour(text, rgb)) << '"' << text << '"';
        // Folds the three bytes into one number, so a single comparison shows whether any changed.
        EXPECT_EQ(rgb[0] + rgb[1] * 256 + rgb[2] * 65536, 1 + 2 * 256 + 3 * 65536) << text;
    }
    // A zero byte inside is not the end of the text.
    uint8_t rgb[3];
    // Eight bytes, the last zero, so the length check refuses it.
    EXPECT_FALSE(ParseColour(std::string_view("#2a2d30\0", 8), rgb));
}

}  // namespace
}  // namespace panel
