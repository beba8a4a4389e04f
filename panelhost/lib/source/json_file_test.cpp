// JSON data files: the line of every value however the file is laid out
// and nested, the limits checked before parsing, the parser's reason kept,
// and what is taken with a warning (a byte-order mark, a key given twice).
#include "source/json_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/warning.h"

namespace {

using panel::JsonFile;
using panel::JsonPtr;

// Warnings given while it lives.
struct Warnings {
    std::vector<std::string> lines;
    Warnings() {
        panel::SetWarningSink([](void* self, const std::string& line) { static_cast<Warnings*>(self)->lines.push_back(line); },
                              this);
    }
    ~Warnings() { panel::SetWarningSink(nullptr, nullptr); }
};

TEST(JsonFile, KnowsTheLineOfEveryValue) {
    JsonFile f;
    std::string err;
    ASSERT_TRUE(f.Parse("{\"size\": [400,\n 300],\n \"gauges\": [\n  {\"module\": \"K.gau\",\n   \"position\": [1, 2]},\n"
                        "  {\"module\": \"V.gau\", \"a\\\"b\": {\"c\": 1}},\n  [], {}\n ],\n \"z\": \"[{,\\\"}\"\n}",
                        "f.json", &err))
        << err;
    const struct {
        const char* at;
        int line;
    } cases[] = {
        {"", 1},
        {"/size", 1},
        {"/size/0", 1},
        {"/size/1", 2},
        {"/gauges", 3},
        {"/gauges/0", 4},
        {"/gauges/0/module", 4},
        {"/gauges/0/position/1", 5},
        {"/gauges/1/a\"b/c", 6},   // a key with an escape in it
        {"/gauges/2", 7},
        {"/gauges/3", 7},
        {"/z", 9},                 // after a string of brackets and commas
        {"/gauges/0/size", 4},     // missing: the object that lacks it
        {"/gauges/9", 3},          // past the end: the list
        {"/gauges/01", 3},         // not an index
        {"/nothing/at/all", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(f.LineOf(JsonPtr(c.at)), c.line) << c.at;
}

// A key given twice keeps the last value and its line, and is said once,
// naming both lines; further ones are counted in the same line.
TEST(JsonFile, AKeyGivenTwiceIsWarnedOfAndTheLastTaken) {
    Warnings w;
    JsonFile f;
    std::string err;
    ASSERT_TRUE(f.Parse("{\"rate\": 30,\n \"size\": [1, 2],\n \"rate\": 60,\n \"g\": {\"x\": 1, \"x\": 2, \"y\": 1, \"y\": 3}}",
                        "twice.json", &err))
        << err;
    EXPECT_EQ(f.root()["rate"], 60);
    EXPECT_EQ(f.LineOf(JsonPtr("/rate")), 3);
    EXPECT_EQ(f.root()["g"]["y"], 3);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_NE(w.lines[0].find("twice.json:"), std::string::npos) << w.lines[0];
    EXPECT_NE(w.lines[0].find("given twice (first on line"), std::string::npos) << w.lines[0];
    EXPECT_NE(w.lines[0].find("2 more keys given twice"), std::string::npos) << w.lines[0];
    // The first in the file's order is named: rate, on lines 1 and 3.
    JsonFile one;
    w.lines.clear();
    ASSERT_TRUE(one.Parse("{\"rate\": 30,\n \"size\": [1, 2],\n \"rate\": 60}", "one.json", &err)) << err;
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0], "one.json:3: rate: given twice (first on line 1); the last is taken");
}

// A byte-order mark is skipped and said once; the lines and columns count
// from the text after it.
TEST(JsonFile, SkipsAByteOrderMark) {
    Warnings w;
    JsonFile f;
    std::string err;
    ASSERT_TRUE(f.Parse("\xEF\xBB\xBF{\"a\":\n 1}", "bom.json", &err)) << err;
    EXPECT_EQ(f.LineOf(JsonPtr("/a")), 2);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0], "bom.json: starts with a UTF-8 byte-order mark; skipped");
    EXPECT_FALSE(f.Parse("\xEF\xBB\xBF{\"a\" 1}", "bom.json", &err));
    EXPECT_EQ(err.rfind("bom.json:1:6: not valid JSON: ", 0), 0u) << err;
}

// Broken text: the place and the parser's reason, with what it read
// quoted; NUL bytes and deep nesting refused before parsing.
TEST(JsonFile, BrokenTextGivesThePlaceAndTheReason) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"literal", "[N]", "x.json:1:2: not valid JSON: invalid literal at \"[N\""},
        {"truncated", "{\"a\":\n", "x.json:2:1: not valid JSON: unexpected end of input; expected '[', '{', or a literal"},
        {"control in string", "{\"a\": \"x\x1b\"}", "x.json:1:9: not valid JSON: invalid string: control character U+001B"},
        {"NUL after the value", std::string("{}\n \0 junk", 10), "x.json:2:2: not valid JSON: a NUL byte"},
        {"NUL in a string", std::string("{\"a\": \"x\0\"}", 11), "x.json:1:9: not valid JSON: a NUL byte"},
        {"overflow", "[1,\n 1e999]", "x.json:2:2: not valid JSON: number overflow reading \"1e999\""},
        {"nested 65 deep", std::string(65, '[') + std::string(65, ']'),
         "x.json:1:65: nested deeper than 64 levels, more than a data file may nest"},
        {"nested 100000 deep", deep, "x.json:1:65: nested deeper than 64 levels"},
        {"objects nested", "{\"a\":\n" + [] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "{\"a\":";
             return s;
         }(),
         "x.json:2:316: nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        JsonFile f;
        std::string err;
        EXPECT_FALSE(f.Parse(c.text, "x.json", &err)) << c.name;
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.name << ": " << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << c.name;
    }
    // 64 deep is within the limit; brackets in strings do not count.
    JsonFile f;
    std::string err;
    EXPECT_TRUE(f.Parse(std::string(64, '[') + std::string(64, ']'), "x.json", &err)) << err;
    EXPECT_TRUE(f.Parse("[\"" + std::string(100, '[') + "\"]", "x.json", &err)) << err;
    EXPECT_FALSE(f.Parse(std::string(JsonFile::kMaxBytes + 1, ' '), "x.json", &err));
    EXPECT_EQ(err, "x.json: over 32 MiB, more than a data file may hold");
}

// Numbers read as the doubles they are, down to the subnormal.
TEST(JsonFile, ReadsTinyNumbersAsTheyAre) {
    JsonFile f;
    std::string err;
    ASSERT_TRUE(f.Parse("{\"a\": 1e-320, \"b\": -4.9e-324, \"c\": 1e-400}", "n.json", &err)) << err;
    for (const char* at : {"/a", "/b", "/c"}) {
        double v = 1;
        EXPECT_TRUE(f.Number(JsonPtr(at), &v, &err)) << at << ": " << err;
    }
    double v = 0;
    ASSERT_TRUE(f.Number(JsonPtr("/a"), &v, &err));
    EXPECT_EQ(v, 1e-320);
}

// Keys that would not read plainly in a field name are quoted there, with
// what a terminal would act on escaped.
TEST(JsonFile, FieldNamesQuoteOddKeys) {
    JsonFile f;
    std::string err;
    ASSERT_TRUE(f.Parse("{\"variables\": {\"\\u001b[2J\": 1, \"a.b\": 2, \"\": 3, \"ok\": [0, {\"x y\": 1}]}}", "k.json", &err))
        << err;
    const struct {
        const char* at;
        std::string field;
    } cases[] = {
        {"/variables/\x1b[2J", "variables.\"\\x1b[2J\""},
        {"/variables/a.b", "variables.\"a.b\""},
        {"/variables/", "variables.\"\""},
        {"/variables/ok/1/x y", "variables.ok[1].x y"},
    };
    for (const auto& c : cases) EXPECT_EQ(panel::FieldName(JsonPtr(c.at), f.root()), c.field) << c.at;
    EXPECT_EQ(f.Error(JsonPtr("/variables/\x1b[2J"), "unknown"), "k.json:1: variables.\"\\x1b[2J\": unknown");
}

// A wide file: a hundred thousand members and entries, each found on its
// line.
TEST(JsonFile, WideFilesKeepEveryLine) {
    std::string text = "{\"keys\": [\n";
    for (int i = 0; i < 100000; ++i) text += std::string(i ? ",\n" : "") + "[" + std::to_string(i) + ", 1]";
    text += "],\n\"members\": {";
    for (int i = 0; i < 100000; ++i) text += std::string(i ? ",\n" : "") + "\"m" + std::to_string(i) + "\": " + std::to_string(i);
    text += "}}";
    JsonFile f;
    std::string err;
    ASSERT_TRUE(f.Parse(text, "wide.json", &err)) << err;
    EXPECT_EQ(f.LineOf(JsonPtr("/keys/0/1")), 2);
    EXPECT_EQ(f.LineOf(JsonPtr("/keys/99999/0")), 100001);
    EXPECT_EQ(f.LineOf(JsonPtr("/members/m0")), 100002);
    EXPECT_EQ(f.LineOf(JsonPtr("/members/m54321")), 100002 + 54321);
}

}  // namespace
