// The variable dictionary: every simulator variable the modules read, by
// token and by name, with its raw encoding and the physical units it can be
// given in, and the help texts of the modules' mouse areas. The one shipped
// is data/variables.json, compiled in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "source/json_file.h"

namespace panel {

struct Unit {
    std::string name;  // e.g. "celsius"
    double scale = 1;  // raw = value x scale + offset
    double offset = 0;
};

struct VariableEntry {
    uint32_t token = 0;
    std::string name;     // e.g. "oil_temp_eng1"
    std::string meaning;
    std::string raw;      // the raw encoding, e.g. "degrees Rankine"
    std::vector<Unit> units;  // empty: raw values only
    const Unit* FindUnit(const std::string& unit) const;
};

class Dictionary {
public:
    // The dictionary compiled in from data/variables.json.
    static const Dictionary& Builtin();

    bool Load(const JsonFile& file, std::string* err);

    const std::vector<VariableEntry>& entries() const { return entries_; }  // by token
    const VariableEntry* ByToken(uint32_t token) const;
    // A name, or a token in decimal or 0x hexadecimal.
    const VariableEntry* Find(const std::string& name_or_token) const;
    // The help text for a mouse area's help id; null when there is none.
    const std::string* Help(uint32_t id) const;
    const std::map<uint32_t, std::string>& help() const { return help_; }

    // A value as data files give it: a number (raw) or {"UNIT": number}.
    // Errors name the place in `file`.
    bool Value(const VariableEntry& v, const JsonFile& file, const JsonPtr& at, double* raw, std::string* err) const;

private:
    std::vector<VariableEntry> entries_;
    std::map<uint32_t, std::string> help_;
};

// A whole decimal, or 0x hexadecimal, number from 1 to 4294967295.
bool ParseToken(const std::string& text, uint32_t* token);

}  // namespace panel
