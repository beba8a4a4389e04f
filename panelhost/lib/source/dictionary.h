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
    // A mass (pounds of fuel): divided by the fuel's density, pounds per
    // US gallon, before the scale.
    bool by_density = false;
    // The scale for a given density.
    double ScaleAt(double density) const { return by_density ? scale / density : scale; }
};

struct VariableEntry {
    uint32_t token = 0;
    std::string name;     // e.g. "oil_temp_eng1"
    std::string meaning;
    std::string raw;      // the raw encoding, e.g. "degrees Rankine"
    std::vector<Unit> units;  // empty: raw values only
    // The raw value a simulator holds when nothing feeds it, where that is
    // known and fixed; the host starts the variable there.
    bool has_default = false;
    double default_value = 0;
    const Unit* FindUnit(const std::string& unit) const;
    // "units of NAME: a, b" or "NAME takes raw values only", for errors.
    std::string UnitList() const;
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
    // Pounds per US gallon, for fuel given in pounds where a mapping sets
    // no density of its own.
    double fuel_density() const { return fuel_density_; }

    // A value as data files give it: a number (raw) or {"UNIT": number}.
    // Errors name the place in `file`.
    // Units by density use `density`, or fuel_density() when it is 0.
    bool Value(const VariableEntry& v, const JsonFile& file, const JsonPtr& at, double* raw, std::string* err,
               double density = 0) const;

private:
    std::vector<VariableEntry> entries_;
    std::map<uint32_t, std::string> help_;
    double fuel_density_ = 6;
};

// A whole decimal, or 0x hexadecimal, number from 1 to 4294967295.
bool ParseToken(const std::string& text, uint32_t* token);

}  // namespace panel
