// JSON data files read with the line of every value kept, so that an error
// names the file, the line and the field ("panel.json:12: gauges[3].size: ...").
#pragma once

#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace panel {

using JsonPtr = nlohmann::json::json_pointer;

class JsonFile {
public:
    // Reads and parses the file; a syntax error names the file, line and column.
    bool Load(const std::string& path, std::string* err);
    // Parses text that came from `name` (a path, or a label such as "built-in").
    bool Parse(const std::string& text, const std::string& name, std::string* err);

    const nlohmann::json& root() const { return root_; }
    const std::string& name() const { return name_; }
    // The line the value at `at` starts on (1-based); 0 when unknown.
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
    nlohmann::json root_;
    std::string name_;
    std::unordered_map<std::string, int> lines_;  // JSON pointer text -> line
};

// gauges[3].size for /gauges/3/size, a member of an object named .3 and an
// entry of a list [3] as root holds them; "(top level)" for the root.
std::string FieldName(const JsonPtr& at, const nlohmann::json& root);

}  // namespace panel
