// JSON data files read with the line of every value kept, so that an error
// names the file, the line and the field ("panel.json:12: gauges[3].size: ...").
// Bounded before anything else is done with them: a file of at most
// kMaxBytes, nested at most kMaxDepth deep, with no NUL byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace panel {

using JsonPtr = nlohmann::json::json_pointer;

class JsonFile {
public:
    static constexpr size_t kMaxBytes = size_t(32) << 20;
    static constexpr int kMaxDepth = 64;

    // Reads and parses the file; a syntax error names the file, line and column.
    bool Load(const std::string& path, std::string* err);
    // Parses text that came from `name` (a path, or a label such as "built-in").
    // A byte-order mark at the start is skipped, and a key given twice in an
    // object keeps its last value; each is warned of in one line (Warn).
    bool Parse(const std::string& text, const std::string& name, std::string* err);

    const nlohmann::json& root() const { return root_; }
    const std::string& name() const { return name_; }
    // The line the value at `at` starts on (1-based); a missing member gives
    // the line of the object that lacks it; 0 when unknown.
    int LineOf(const JsonPtr& at) const;
    // "name:line: field: what", the field written as gauges[3].size.
    std::string Error(const JsonPtr& at, const std::string& what) const;

    // Typed reads of an object's member, each writing Error() into *err on a
    // missing member (when required) or a wrong type.
    bool Number(const JsonPtr& at, double* out, std::string* err) const;
    bool Int(const JsonPtr& at, long long min, long long max, long long* out, std::string* err) const;
    bool String(const JsonPtr& at, std::string* out, std::string* err) const;
    bool Has(const JsonPtr& at) const { return root_.contains(at); }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Every value of the text in document order, its children grouped by
    // parent in children_: an array's by index, an object's by key.
    struct Node {
        int line = 0;
        uint32_t first = 0, count = 0;  // range in children_
        uint32_t key = kNone;           // in keys_, for a member of an object
        bool object = false;
    };
    void MapLines(std::string_view text);
    JsonPtr PointerOf(uint32_t node, const std::vector<uint32_t>& parent) const;

    nlohmann::json root_;
    std::string name_;
    std::vector<Node> nodes_;
    std::vector<uint32_t> children_;
    std::vector<std::string> keys_;
};

// gauges[3].size for /gauges/3/size, a member of an object named .3 and an
// entry of a list [3] as root holds them; "(top level)" for the root. A key
// that would not read plainly there (empty, holding . [ ] or a character
// that must be escaped, or long) is quoted.
std::string FieldName(const JsonPtr& at, const nlohmann::json& root);

}  // namespace panel
