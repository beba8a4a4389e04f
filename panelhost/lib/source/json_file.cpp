// JSON data files with the line of every value, for errors that point into them.
#include "source/json_file.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace panel {
namespace {

// nlohmann reports a byte offset; people want a line and a column.
void LineColumn(const std::string& text, size_t offset, int* line, int* column) {
    *line = 1;
    *column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
    }
}

// Walks text already known to be valid JSON, noting the line each value
// starts on under its pointer.
void MapLines(const std::string& text, std::unordered_map<std::string, int>* lines) {
    struct Level {
        bool object;
        size_t index = 0;
        std::string key;
        bool want_key = false;
    };
    std::vector<Level> stack;
    int line = 1;
    size_t i = 0;
    const size_t n = text.size();
    auto pointer = [&] {
        JsonPtr p;
        for (const Level& l : stack) p = l.object ? p / l.key : p / l.index;
        return p.to_string();
    };
    auto skip_string = [&](std::string* into) {
        ++i;  // opening quote
        std::string raw;
        while (i < n && text[i] != '"') {
            if (text[i] == '\\' && i + 1 < n) raw += text[i++];
            raw += text[i++];
        }
        ++i;
        if (into) *into = nlohmann::json::parse("\"" + raw + "\"").get<std::string>();
    };
    while (i < n) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':') {
            ++i;
            continue;
        }
        if (c == ',') {
            if (!stack.empty()) {
                if (stack.back().object) stack.back().want_key = true;
                else ++stack.back().index;
            }
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            if (!stack.empty()) stack.pop_back();
            ++i;
            continue;
        }
        if (!stack.empty() && stack.back().object && stack.back().want_key) {
            skip_string(&stack.back().key);
            stack.back().want_key = false;
            continue;
        }
        (*lines)[pointer()] = line;
        if (c == '{') {
            stack.push_back(Level{true, 0, "", true});
            stack.back().want_key = true;
            ++i;
        } else if (c == '[') {
            stack.push_back(Level{false, 0, "", false});
            ++i;
        } else if (c == '"') {
            skip_string(nullptr);
        } else {
            while (i < n && std::string(",]} \t\r\n").find(text[i]) == std::string::npos) ++i;
        }
    }
}

}  // namespace

std::string FieldName(const JsonPtr& at, const nlohmann::json& root) {
    std::vector<std::string> parts;
    for (JsonPtr p = at; !p.empty(); p.pop_back()) parts.push_back(p.back());
    std::string out;
    const nlohmann::json* node = &root;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        const bool index = node && node->is_array();
        out += index ? "[" + *it + "]" : (out.empty() ? "" : ".") + *it;
        if (node && node->is_array() && it->find_first_not_of("0123456789") == std::string::npos && !it->empty() &&
            std::stoull(*it) < node->size())
            node = &(*node)[std::stoull(*it)];
        else if (node && node->is_object() && node->contains(*it))
            node = &(*node)[*it];
        else
            node = nullptr;
    }
    return out.empty() ? "(top level)" : out;
}

bool JsonFile::Load(const std::string& path, std::string* err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return (*err = path + ": cannot be read", false);
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path, err);
}

bool JsonFile::Parse(const std::string& text, const std::string& name, std::string* err) {
    name_ = name;
    lines_.clear();
    try {
        root_ = nlohmann::json::parse(text);
    } catch (const nlohmann::json::out_of_range& e) {
        // A number too large for a double: find it in the text for its line.
        std::string what = e.what();
        const size_t q1 = what.find('\''), q2 = what.rfind('\'');
        int line = 0, column = 0;
        if (q1 != std::string::npos && q2 > q1) LineColumn(text, text.find(what.substr(q1 + 1, q2 - q1 - 1)), &line, &column);
        const size_t colon = what.find("] ");
        *err = name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": not valid JSON: " +
               (colon == std::string::npos ? what : what.substr(colon + 2));
        return false;
    } catch (const nlohmann::json::parse_error& e) {
        int line = 0, column = 0;
        LineColumn(text, e.byte == 0 ? 0 : e.byte - 1, &line, &column);
        std::string what = e.what();
        const size_t colon = what.rfind(": ");
        if (colon != std::string::npos) what = what.substr(colon + 2);
        *err = name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": not valid JSON: " + what;
        return false;
    }
    MapLines(text, &lines_);
    return true;
}

int JsonFile::LineOf(const JsonPtr& at) const {
    JsonPtr p = at;
    for (;;) {
        auto it = lines_.find(p.to_string());
        if (it != lines_.end()) return it->second;
        if (p.empty()) return 0;
        p.pop_back();  // a missing member: point at the object that lacks it
    }
}

std::string JsonFile::Error(const JsonPtr& at, const std::string& what) const {
    return name_ + ":" + std::to_string(LineOf(at)) + ": " + FieldName(at, root_) + ": " + what;
}

bool JsonFile::Number(const JsonPtr& at, double* out, std::string* err) const {
    if (!root_.contains(at)) return (*err = Error(at, "missing"), false);
    const auto& v = root_.at(at);
    if (!v.is_number()) return (*err = Error(at, "must be a number"), false);
    *out = v.get<double>();
    if (!std::isfinite(*out)) return (*err = Error(at, "must be a finite number"), false);
    return true;
}

bool JsonFile::Int(const JsonPtr& at, long long min, long long max, long long* out, std::string* err) const {
    if (!root_.contains(at)) return (*err = Error(at, "missing"), false);
    const auto& v = root_.at(at);
    const std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    double d = 0;
    if (v.is_number_integer()) d = v.is_number_unsigned() ? double(v.get<unsigned long long>()) : double(v.get<long long>());
    else if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()) d = v.get<double>();
    else return (*err = Error(at, "must be " + range), false);
    if (!(d >= double(min) && d <= double(max))) return (*err = Error(at, "must be " + range), false);
    *out = static_cast<long long>(d);
    return true;
}

bool JsonFile::String(const JsonPtr& at, std::string* out, std::string* err) const {
    if (!root_.contains(at)) return (*err = Error(at, "missing"), false);
    const auto& v = root_.at(at);
    if (!v.is_string()) return (*err = Error(at, "must be a string"), false);
    *out = v.get<std::string>();
    return true;
}

}  // namespace panel
