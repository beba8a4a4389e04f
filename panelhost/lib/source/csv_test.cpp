// CSV lines: cells, strict decimal numbers, files read line by line with a
// byte-order mark skipped and over-long lines refused.
#include "source/csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/warning.h"

namespace {

using panel::Decimal;

// Each case checks the kind, and checks the value only for kNumber, covering underflow to
// subnormals or zero and overflow to kOutOfRange.
TEST(Csv, NumbersAreDecimalOnly) {
    const struct {
        const char* text;
        Decimal kind;
        double value;
    } cases[] = {
        {"1", Decimal::kNumber, 1},
        {"-1.5", Decimal::kNumber, -1.5},
        {"+2", Decimal::kNumber, 2},
        {".5", Decimal::kNumber, 0.5},
        {"5.", Decimal::kNumber, 5},
        {"1e3", Decimal::kNumber, 1000},
        {"1E-3", Decimal::kNumber, 0.001},
        {"007", Decimal::kNumber, 7},
        // Too small for a double: the subnormal, or the zero, it rounds to.
        {"1e-320", Decimal::kNumber, 1e-320},
        {"4.9e-324", Decimal::kNumber, 4.9e-324},
        {"1e-400", Decimal::kNumber, 0},
        {"0.000001e-318", Decimal::kNumber, 0},
        {"0e999999", Decimal::kNumber, 0},
        {"100000e303", Decimal::kNumber, 1e308},
        {"0.0001e309", Decimal::kNumber, 1e305},
        // Too large.
        {"1e400", Decimal::kOutOfRange, 0},
        {"-1000000e303", Decimal::kOutOfRange, 0},
        {"1e99999999999999999999", Decimal::kOutOfRange, 0},
        // Not decimal.
        {"", Decimal::kNotDecimal, 0},
        {"-", Decimal::kNotDecimal, 0},
        {".", Decimal::kNotDecimal, 0},
        {"e5", Decimal::kNotDecimal, 0},
        {"1e", Decimal::kNotDecimal, 0},
        {"1e+", Decimal::kNotDecimal, 0},
        {"0x10", Decimal::kNotDecimal, 0},
        {"inf", Decimal::kNotDecimal, 0},
        {"-infinity", Decimal::kNotDecimal, 0},
        {"nan", Decimal::kNotDecimal, 0},
        {" 1", Decimal::kNotDecimal, 0},
        {"1 ", Decimal::kNotDecimal, 0},
        {"1,0", Decimal::kNotDecimal, 0},
        {"1..2", Decimal::kNotDecimal, 0},
        {"--1", Decimal::kNotDecimal, 0},
        {"+-1", Decimal::kNotDecimal, 0},
        {"1e5.5", Decimal::kNotDecimal, 0},
        {"\xD9\xA1", Decimal::kNotDecimal, 0},  // an Arabic-Indic one
    };
    for (const auto& c : cases) {
        // No case expects -7, so a kNumber result that left the output unwritten would fail.
        double v = -7;
        EXPECT_EQ(panel::ParseDecimal(c.text, &v), c.kind) << c.text;
        if (c.kind == Decimal::kNumber) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    // A negative underflow keeps its sign: -1e-400 gives -0, which compares equal to 0, so signbit
    // is what tells it apart.
    ASSERT_EQ(panel::ParseDecimal("-1e-400", &v), Decimal::kNumber);
    EXPECT_TRUE(v == 0 && std::signbit(v));
}

// Cells are split at every comma and only spaces and tabs are trimmed; a semicolon does not split.
TEST(Csv, SplitsCellsAndTrimsThem) {
    const struct {
        const char* line;
        std::vector<std::string_view> cells;
    } cases[] = {
        {"a, b ,\tc", {"a", "b", "c"}},
        {"", {""}},
        {",,", {"", "", ""}},
        {"  ", {""}},
        {"1;2;3", {"1;2;3"}},
    };
    std::vector<std::string_view> cells;
    for (const auto& c : cases) {
        panel::SplitCells(c.line, &cells);
        EXPECT_EQ(cells, c.cells) << c.line;
    }
}

// Writes in binary so that the CR LF and byte-order mark bytes reach the file exactly as given,
// and returns the path under the test's temporary directory.
std::string Write(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Lines as the reader gives them: CR LF ends, a last line without an end,
// a byte-order mark skipped and said, a final blank line told from the end.
TEST(Csv, ReaderGivesLinesAsWritten) {
    std::vector<std::string> warnings;
    // Collects warnings into the vector so that the byte-order mark message can be checked.
    panel::SetWarningSink([](void* w, const std::string& l) { static_cast<std::vector<std::string>*>(w)->push_back(l); },
                          &warnings);
    // The 70000-character line is longer than the reader's 64 KiB buffer, so it is assembled
    // across refills, and the last line has no LF.
    const std::string path = Write("reader.csv", "\xEF\xBB\xBFtime,x\r\n0,1\n\n" + std::string(70000, '7') + "\n1,2");
    panel::CsvReader in;
    std::string err;
    ASSERT_TRUE(in.Open(path, &err)) << err;
    std::vector<std::string> lines;
    std::string_view line;
    while (in.Next(&line, &err)) lines.emplace_back(line);
    EXPECT_EQ(err, "");
    EXPECT_EQ(lines, (std::vector<std::string>{"time,x", "0,1", "", std::string(70000, '7'), "1,2"}));
    // Five lines, with the blank one counted.
    EXPECT_EQ(in.line(), 5);
    EXPECT_EQ(warnings, std::vector<std::string>{path + ": starts with a UTF-8 byte-order mark; skipped"});
    // Resets the sink so that later tests do not write into this local vector.
    panel::SetWarningSink(nullptr, nullptr);

    panel::CsvReader blank;
    // A file ending in a blank line gives that line as empty, after which AtEnd is true and Next
    // fails.
    ASSERT_TRUE(blank.Open(Write("blank.csv", "a\n\n"), &err));
    ASSERT_TRUE(blank.Next(&line, &err));
    ASSERT_TRUE(blank.Next(&line, &err));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(blank.AtEnd());
    EXPECT_FALSE(blank.Next(&line, &err));
}

TEST(Csv, ReaderRefusesAnOverLongLine) {
    const std::string path = Write("long.csv", "a\n" + std::string(panel::CsvReader::kMaxLine + 1, '1') + "\n");
    panel::CsvReader in;
    std::string err;
    ASSERT_TRUE(in.Open(path, &err));
    std::string_view line;
    ASSERT_TRUE(in.Next(&line, &err));
    EXPECT_FALSE(in.Next(&line, &err));
    // "4 MiB" comes from kMaxLine >> 20.
    EXPECT_EQ(err, path + ":2: a line over 4 MiB, longer than a CSV line may be");
    // A path inside a directory that does not exist cannot be opened.
    EXPECT_FALSE(in.Open(::testing::TempDir() + "nowhere/x.csv", &err));
    EXPECT_NE(err.find("cannot be read"), std::string::npos);
}

}  // namespace
