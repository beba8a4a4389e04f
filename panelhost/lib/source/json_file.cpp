// JSON data files with the line of every value, for errors that point into
// them. The lines are found in one pass over the text once it is known to
// be valid JSON, so reading a file costs time and memory in proportion to
// its size, however it nests.
#include "source/json_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <new>

#include "base/quote.h"
#include "base/warning.h"

namespace panel {
namespace {

// nlohmann reports a byte offset; people want a line and a column.
void LineColumn(std::string_view text, size_t offset, int* line, int* column) {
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

// Line and column are 0 when the place is unknown, as when an overflowing number is not found in
// the text.
std::string At(const std::string& name, int line, int column) {
    return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// The reason in one of nlohmann's parse errors, "[json.exception...] parse
// error at line 1, column 2: syntax error while parsing value - invalid
// literal; last read: '[N'", as "invalid literal at "[N"": what was wrong,
// and the text it read, quoted as data.
std::string ParseReason(const std::string& what) {
    // Keeps what follows the first " - ", or the whole message when there is none.
    size_t from = what.find(" - ");
    std::string reason = from == std::string::npos ? what : what.substr(from + 3);
    const std::string read = "; last read: '";
    const size_t r = reason.find(read);
    // With no "last read" part the reason is given as it stands.
    if (r == std::string::npos) return reason;
    const size_t token = r + read.size();
    // When "'; expected " follows the token, the token ends at that quote and the rest keeps ";
    // expected ..."; otherwise the token ends before a final quote. For "invalid literal; last
    // read: '[N'" the result is: invalid literal at "[N".
    size_t end = reason.find("'; expected ", token);
    const std::string rest = end == std::string::npos ? "" : reason.substr(end + 1);
    if (end == std::string::npos) end = reason.size() && reason.back() == '\'' ? reason.size() - 1 : reason.size();
    return reason.substr(0, r) + " at " + Quote(std::string_view(reason).substr(token, end - token)) + rest;
}

// What ends a bare literal (number, true, false, null) in MapLines's scan.
bool Delimiter(char c) {
    return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string FieldName(const JsonPtr& at, const nlohmann::json& root) {
    std::vector<std::string> parts;
    // The tokens are collected leaf first by popping and then walked root first, following the
    // same path through root so that each token can be shown as an index where the value reached
    // is an array.
    for (JsonPtr p = at; !p.empty(); p.pop_back()) parts.push_back(p.back());
    std::string out;
    const nlohmann::json* node = &root;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        const bool index = node && node->is_array();
        // A key is shown plain only when it is non-empty, holds none of . [ ], and ShowsAsIs
        // accepts it; anything else goes through Quote.
        const bool plain = !it->empty() && it->find_first_of(".[]") == std::string::npos && ShowsAsIs(*it);
        const std::string shown = plain ? *it : Quote(*it);
        // The first member gets no leading dot, so /gauges/3/size becomes gauges, then [3], then
        // .size.
        out += index ? "[" + shown + "]" : (out.empty() ? "" : ".") + shown;
        // Fewer than 10 digits keeps stoull from throwing on overflow. Once the path leaves root
        // (a missing member, an index past the end), node stays null and every later token is
        // shown as a member.
        if (node && node->is_array() && it->find_first_not_of("0123456789") == std::string::npos && !it->empty() &&
            it->size() < 10 && std::stoull(*it) < node->size())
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
    // Read in pieces up to the limit: the file may be a pipe or a device
    // that never ends.
    std::string text;
    try {
        char piece[65536];
        // The loop goes on while a full piece is read or a short last read still got bytes; gcount
        // gives the size of that read.
        while (in.read(piece, sizeof piece) || in.gcount() > 0) {
            text.append(piece, size_t(in.gcount()));
            // The check comes after each piece, so at most kMaxBytes plus one piece is held before
            // the file is refused.
            if (text.size() > kMaxBytes)
                return (*err = path + ": over " + std::to_string(kMaxBytes >> 20) + " MiB, more than a data file may hold",
                        false);
        }
    } catch (const std::bad_alloc&) {
        return (*err = path + ": out of memory reading it", false);
    }
    // End of file also sets fail, which is normal here; only bad() means the read itself went
    // wrong.
    if (in.bad()) return (*err = path + ": cannot be read", false);
    return Parse(text, path, err);
}

bool JsonFile::Parse(const std::string& whole, const std::string& name, std::string* err) {
    // All state is reset first, so the same object can parse again, and a failure leaves root null
    // with no line map from earlier text.
    name_ = name;
    root_ = nullptr;
    nodes_.clear();
    children_.clear();
    keys_.clear();
    std::string_view text(whole);
    if (text.size() > kMaxBytes)
        return (*err = name + ": over " + std::to_string(kMaxBytes >> 20) + " MiB, more than a data file may hold", false);
    // The mark is cut from the view, so lines and columns count from after it; "{\"a\" 1}" after a
    // mark fails at 1:6.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        Warn(name + ": starts with a UTF-8 byte-order mark; skipped");
    }
    // Before parsing: nesting, which would cost the parser memory for
    // every level, and NUL bytes, where the parser would stop reading as if
    // the text had ended.
    {
        int line = 1, depth = 0;
        size_t line_start = 0;
        bool in_string = false;
        // Brackets count only outside strings. A backslash skips the next byte unless that byte is
        // a newline or a NUL, so lines stay counted and a NUL after a backslash is still found.
        // Columns are in bytes from the line's start.
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\n') {
                ++line;
                line_start = i + 1;
            } else if (c == '\0') {
                return (*err = At(name, line, int(i - line_start + 1)) + "not valid JSON: a NUL byte", false);
            } else if (in_string) {
                if (c == '"') in_string = false;
                else if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n' && text[i + 1] != '\0') ++i;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '[' || c == '{') {
                // Open brackets are counted, so 64 nested levels pass and the 65th bracket, at
                // column 65 in "[[[...", is refused.
                if (++depth > kMaxDepth)
                    return (*err = At(name, line, int(i - line_start + 1)) + "nested deeper than " +
                                   std::to_string(kMaxDepth) + " levels, more than a data file may nest",
                            false);
            } else if (c == ']' || c == '}') {
                --depth;
            }
        }
    }
    try {
        root_ = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::out_of_range& e) {
        // A number too large for a double: find it in the text for its line.
        std::string what = e.what();
        // The overflowing number is quoted in the message; its first occurrence in the text gives
        // the place, so "[1,\n 1e999]" reports 2:2. With no quotes in the message the place is 0:0
        // and the number is empty.
        const size_t q1 = what.find('\''), q2 = what.rfind('\'');
        int line = 0, column = 0;
        std::string number;
        if (q1 != std::string::npos && q2 > q1) {
            number = what.substr(q1 + 1, q2 - q1 - 1);
            LineColumn(text, text.find(number), &line, &column);
        }
        *err = At(name, line, column) + "not valid JSON: number overflow reading " + Quote(number);
        return false;
    } catch (const nlohmann::json::parse_error& e) {
        int line = 0, column = 0;
        // e.byte counts bytes read, so one less is the 0-based offset of the last one; "[N]"
        // reports 1:2.
        LineColumn(text, e.byte == 0 ? 0 : e.byte - 1, &line, &column);
        *err = At(name, line, column) + "not valid JSON: " + ParseReason(e.what());
        return false;
    } catch (const std::bad_alloc&) {
        return (*err = name + ": out of memory reading it", false);
    }
    try {
        MapLines(text);
    } catch (const std::bad_alloc&) {
        // MapLines runs only on text the parser accepted, and when it runs out of memory root is
        // reset so that no value is left to read.
        root_ = nullptr;
        return (*err = name + ": out of memory reading it", false);
    }
    return true;
}

// Walks text already known to be valid JSON, noting the line each value
// starts on and where it stands in its parent.
void JsonFile::MapLines(std::string_view text) {
    // One entry for each open array or object. want_key is true in an object when the next string
    // is a key, and key indexes keys_ for the member whose value comes next.
    struct Open {
        uint32_t node;
        bool object;
        bool want_key;
        uint32_t key;
    };
    std::vector<Open> stack;
    // Parse refused anything nested deeper than kMaxDepth, so the stack never outgrows this.
    stack.reserve(kMaxDepth + 1);
    std::vector<uint32_t> parent;
    int line = 1;
    size_t i = 0;
    const size_t n = text.size();
    // Escapes are stepped over two bytes at a time, so \" does not end the string; this relies on
    // the text being valid JSON.
    auto string_end = [&](size_t quote) {  // just past the closing quote
        size_t k = quote + 1;
        while (k < n && text[k] != '"') k += text[k] == '\\' ? 2 : 1;
        return k + 1;
    };
    while (i < n) {
        const char c = text[i];
        // Valid JSON has raw newlines only between tokens, and strings are skipped whole, so this
        // count misses no line.
        if (c == '\n') ++line;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':') {
            ++i;
            continue;
        }
        if (c == ',') {
            // A comma in an object means a key comes next; valid JSON has commas only inside a
            // container, so the stack is not empty here.
            if (stack.back().object) stack.back().want_key = true;
            ++i;
            continue;
        }
        if (c == '}' || c == ']') {
            stack.pop_back();
            ++i;
            continue;
        }
        if (!stack.empty() && stack.back().object && stack.back().want_key) {
            const size_t end = string_end(i);
            const std::string_view raw = text.substr(i + 1, end - i - 2);
            stack.back().key = uint32_t(keys_.size());
            // A key without a backslash is taken as its raw bytes; one with escapes is decoded by
            // parsing the quoted text, so keys_ holds the same text as root's keys (a\"b becomes
            // a"b).
            keys_.push_back(raw.find('\\') == std::string_view::npos
                                ? std::string(raw)
                                : nlohmann::json::parse(text.substr(i, end - i)).get<std::string>());
            stack.back().want_key = false;
            i = end;
            continue;
        }
        // Every value becomes a node in document order. The root is node 0 with parent kNone, and
        // only a member of an object gets a key.
        Node node;
        node.line = line;
        node.object = c == '{';
        if (!stack.empty() && stack.back().object) node.key = stack.back().key;
        parent.push_back(stack.empty() ? kNone : stack.back().node);
        const uint32_t id = uint32_t(nodes_.size());
        nodes_.push_back(node);
        if (c == '{' || c == '[') {
            // An object starts out waiting for a key; an array does not.
            stack.push_back(Open{id, c == '{', c == '{', kNone});
            ++i;
        } else if (c == '"') {
            i = string_end(i);
        } else {
            while (i < n && !Delimiter(text[i])) ++i;
        }
    }
    // Each node's children together, in document order.
    for (size_t id = 1; id < nodes_.size(); ++id) ++nodes_[parent[id]].count;
    std::vector<uint32_t> fill(nodes_.size());
    uint32_t next = 0;
    for (size_t id = 0; id < nodes_.size(); ++id) {
        nodes_[id].first = fill[id] = next;
        next += nodes_[id].count;
    }
    children_.resize(next);
    // Because ids rise in document order, an array's children end up by index and in increasing
    // id, which PointerOf's lower_bound relies on.
    for (size_t id = 1; id < nodes_.size(); ++id) children_[fill[parent[id]]++] = uint32_t(id);
    // An object's members by key, so that a lookup is a binary search; of
    // a key given twice the last counts, as it does in the parsed value.
    uint32_t first_twice = kNone, last_twice = kNone;
    size_t twice = 0;
    for (Node& o : nodes_) {
        if (!o.object || o.count < 2) continue;
        const auto b = children_.begin() + o.first, e = b + o.count;
        // The sort is stable, so equal keys keep document order and the later member sorts after
        // the earlier; LineOf's upper_bound then lands on the last one, the one the parsed value
        // keeps.
        std::stable_sort(b, e, [&](uint32_t a, uint32_t c) { return keys_[nodes_[a].key] < keys_[nodes_[c].key]; });
        for (auto it = b + 1; it != e; ++it) {
            if (keys_[nodes_[*it].key] != keys_[nodes_[*(it - 1)].key]) continue;
            // Each adjacent equal pair counts once, so a key given three times counts twice. Only
            // the first pair found is named: in node order, and within an object in key order.
            if (twice++ == 0) first_twice = *(it - 1), last_twice = *it;
        }
    }
    // The line is that of the later member. The warning is built here because PointerOf needs the
    // parent list, which lives only in this call.
    if (twice)
        Warn(name_ + ":" + std::to_string(nodes_[last_twice].line) + ": " +
             FieldName(PointerOf(last_twice, parent), root_) + ": given twice (first on line " +
             std::to_string(nodes_[first_twice].line) + "); the last is taken" +
             (twice > 1 ? " (" + std::to_string(twice - 1) + " more keys given twice)" : ""));
}

JsonPtr JsonFile::PointerOf(uint32_t node, const std::vector<uint32_t>& parent) const {
    std::vector<uint32_t> chain;
    // This climbs parents to the root, then the pointer is built root first: a member by its key,
    // an entry by its id's place among its parent's sorted children.
    for (uint32_t n = node; parent[n] != kNone; n = parent[n]) chain.push_back(n);
    JsonPtr p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Node& up = nodes_[parent[*it]];
        if (up.object) {
            p /= keys_[nodes_[*it].key];
        } else {
            const auto b = children_.begin() + up.first;
            p /= size_t(std::lower_bound(b, b + up.count, *it) - b);
        }
    }
    return p;
}

int JsonFile::LineOf(const JsonPtr& at) const {
    // With no successful parse there are no nodes, and the line is 0.
    if (nodes_.empty()) return 0;
    std::vector<std::string> tokens;
    for (JsonPtr p = at; !p.empty(); p.pop_back()) tokens.push_back(p.back());
    uint32_t n = 0;
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        const Node& node = nodes_[n];
        const auto b = children_.begin() + node.first, e = b + node.count;
        uint32_t next = kNone;
        if (node.object) {
            // Members are sorted by key, so upper_bound then one step back gives the last member
            // with that key, if there is one.
            const auto hi = std::upper_bound(b, e, *it, [&](const std::string& k, uint32_t c) { return k < keys_[nodes_[c].key]; });
            if (hi != b && keys_[nodes_[*(hi - 1)].key] == *it) next = *(hi - 1);
        } else if (!it->empty() && it->size() < 10 && it->find_first_not_of("0123456789") == std::string::npos &&
                   (it->size() == 1 || (*it)[0] != '0')) {
            const size_t k = std::stoul(*it);
            if (k < node.count) next = b[long(k)];
        }
        if (next == kNone) break;  // a missing member: the object that lacks it
        n = next;
    }
    return nodes_[n].line;
}

std::string JsonFile::Error(const JsonPtr& at, const std::string& what) const {
    // The field is named even when it is missing, and its line is that of the nearest value that
    // exists.
    return name_ + ":" + std::to_string(LineOf(at)) + ": " + FieldName(at, root_) + ": " + what;
}

bool JsonFile::Number(const JsonPtr& at, double* out, std::string* err) const {
    // contains is checked first so that at() is never reached for a path that is not there.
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
    // The value is compared as a double. A float is taken only when it is whole, so 1000.0 is 1000
    // while 3.5 gets the same "must be" message as a string would.
    if (v.is_number_integer()) d = v.is_number_unsigned() ? double(v.get<unsigned long long>()) : double(v.get<long long>());
    else if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()) d = v.get<double>();
    else return (*err = Error(at, "must be " + range), false);
    // With min 1 and max 1000, 0 and 1001 are both refused and the message gives the range.
    if (!(d >= double(min) && d <= double(max))) return (*err = Error(at, "must be " + range), false);
    *out = static_cast<long long>(d);
    return true;
}

bool JsonFile::String(const JsonPtr& at, std::string* out, std::string* err) const {
    if (!root_.contains(at)) return (*err = Error(at, "missing"), false);
    const auto& v = root_.at(at);
    // Only JSON strings are taken; a number is not turned into text.
    if (!v.is_string()) return (*err = Error(at, "must be a string"), false);
    *out = v.get<std::string>();
    return true;
}

}  // namespace panel
