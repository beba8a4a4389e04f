// The parsing of panelhost's arguments: simulator values and the scripted
// session's ops, on their own, without running anything.
#include "commands.h"

#include <gtest/gtest.h>

#include <cmath>

namespace panelhost {
namespace {

TEST(ParseValue, DecimalNumbersNanAndInfinitiesOnly) {
    const struct {
        const char* text;
        double want;
    } accepted[] = {
        {"12", 12},       {"-0", -0.0},     {"+3", 3},       {".5", 0.5},     {"5.", 5},
        {"-2.25", -2.25}, {"1e-3", 0.001},  {"+1E6", 1e6},   {"7e+2", 700},   {"1e-400", 0},
        {"inf", HUGE_VAL}, {"+inf", HUGE_VAL}, {"-inf", -HUGE_VAL},
    };
    for (const auto& c : accepted) {
        double v = 12345;
        EXPECT_TRUE(ParseValue(c.text, &v)) << c.text;
        EXPECT_EQ(v, c.want) << c.text;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is compared on its own; this is what
        // catches "-0" coming back as +0.
        EXPECT_EQ(std::signbit(v), std::signbit(c.want)) << c.text;
    }
    // NaN never equals itself, so it is checked with isnan instead of being in the table.
    double v = 0;
    EXPECT_TRUE(ParseValue("nan", &v));
    EXPECT_TRUE(std::isnan(v));

    // Rejected: capitalised or spelled-out nan/inf, hex, spaces, and finite overflow such as
    // 1e999, while the underflowing 1e-400 above is accepted as 0.
    for (const char* text : {"", " 1", "1 ", "0x10", "0x1p3", "infinity", "Inf", "INF", "NaN", "-nan", "+nan",
                             "nan(1)", "1e", "e5", ".", "+", "-", "1.2.3", "1e5.5", "1,5", "1e999", "-1e999", "--1",
                             "12abc"})
        EXPECT_FALSE(ParseValue(text, &v)) << '"' << text << '"';
}

TEST(ParseScript, FailuresAndTracing) {
    Script s;
    std::string err;
    ASSERT_TRUE(ParseScript({"M.gau", "--gauge", "fuel1", "--fail", "10", "--frames", "2", "--unfail", "0x0a",
                              "--trace-vars"},
                             false, &s, &err))
        << err;
    // --gauge places a gauge and --trace-vars sets a flag, so only --fail, --frames and --unfail
    // become ops.
    ASSERT_EQ(s.ops.size(), 3u);
    EXPECT_EQ(s.ops[0].kind, Op::kFail);
    EXPECT_EQ(s.ops[0].token, 10u);
    EXPECT_EQ(s.ops[1].kind, Op::kFrames);
    EXPECT_EQ(s.ops[2].kind, Op::kUnfail);
    // "0x0a" is read as hexadecimal, so --unfail names the same key, 10, as --fail.
    EXPECT_EQ(s.ops[2].token, 10u);
    EXPECT_TRUE(s.trace_vars);

    // Zero, negative, over-32-bit, non-numeric and fractional keys are all refused, and the error
    // quotes the option with its value.
    for (const char* bad : {"0", "-1", "4294967296", "x", "1.5"}) {
        Script t;
        EXPECT_FALSE(ParseScript({"M.gau", "--gauge", "fuel1", "--fail", bad}, false, &t, &err)) << bad;
        EXPECT_NE(err.find("bad argument '--fail " + std::string(bad) + "'"), std::string::npos) << err;
    }
    Script t;
    EXPECT_FALSE(ParseScript({"M.gau", "--gauge", "fuel1", "--unfail"}, false, &t, &err));
    EXPECT_NE(err.find("needs a failure key"), std::string::npos) << err;
}

}  // namespace
}  // namespace panelhost
