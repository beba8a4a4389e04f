// The variable dictionary, read from its JSON file (the shipped one is
// compiled in), and unit conversion of the values data files give.
#include "source/dictionary.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "base/quote.h"

namespace panel {

// The JSON text of the shipped dictionary, defined in a generated file.
extern const char kBuiltinVariablesJson[];  // generated from data/variables.json

// An exact, case-sensitive match on the unit name; null when the variable has no such unit.
const Unit* VariableEntry::FindUnit(const std::string& unit) const {
    for (const Unit& u : units)
        if (u.name == unit) return &u;
    return nullptr;
}

std::string VariableEntry::UnitList() const {
    std::string list;
    for (const Unit& u : units) list += (list.empty() ? "" : ", ") + u.name;
    return list.empty() ? name + " takes raw values only" : "units of " + name + ": " + list;
}

// Requiring a leading digit rejects the signs and blanks that strtoull would otherwise accept;
// "0x" starts hexadecimal only when more follows, so "0x1F" gives 31, while "0x" alone is read as
// decimal and fails at the x.
bool ParseToken(const std::string& text, uint32_t* token) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    // errno catches overflow and end catches trailing text; 0 and anything over 32 bits are
    // refused.
    if (errno != 0 || end != text.c_str() + text.size() || v == 0 || v > 0xFFFFFFFFull) return false;
    *token = uint32_t(v);
    return true;
}

const Dictionary& Dictionary::Builtin() {
    // The static local builds the dictionary once, on first use; a parse or load failure throws
    // instead of returning a partial dictionary.
    static const Dictionary d = [] {
        Dictionary out;
        JsonFile f;
        std::string err;
        if (!f.Parse(kBuiltinVariablesJson, "data/variables.json", &err) || !out.Load(f, &err))
            throw std::runtime_error("built-in dictionary: " + err);  // a build fault, caught by every test
        return out;
    }();
    return d;
}

// State is reset first, so after a failure the dictionary holds only what was read before the
// error.
bool Dictionary::Load(const JsonFile& f, std::string* err) {
    entries_.clear();
    help_.clear();
    fuel_density_ = 6;
    if (f.Has(JsonPtr("/fuel_density"))) {
        if (!f.Number(JsonPtr("/fuel_density"), &fuel_density_, err)) return false;
        // Negated so that a NaN is refused along with 0 and negative values.
        if (!(fuel_density_ > 0)) return (*err = f.Error(JsonPtr("/fuel_density"), "must be above 0"), false);
    }
    const JsonPtr vars("/variables");
    if (!f.root().contains(vars) || !f.root().at(vars).is_array())
        return (*err = f.Error(vars, "must be a list of variables"), false);
    for (size_t i = 0; i < f.root().at(vars).size(); ++i) {
        const JsonPtr at = vars / i;
        VariableEntry v;
        long long token = 0;
        if (!f.Int(at / "token", 1, 0xFFFFFFFFll, &token, err) || !f.String(at / "name", &v.name, err) ||
            !f.String(at / "meaning", &v.meaning, err) || !f.String(at / "raw", &v.raw, err))
            return false;
        v.token = uint32_t(token);
        // No name may start with a digit, so Find can always try a token first without hiding any
        // name.
        if (v.name.empty() || std::isdigit(static_cast<unsigned char>(v.name[0])))
            return (*err = f.Error(at / "name", "must not be empty or start with a digit"), false);
        // Checked against the entries already loaded, by token and by name.
        if (ByToken(v.token)) return (*err = f.Error(at / "token", "token " + std::to_string(token) + " is listed twice"), false);
        if (Find(v.name)) return (*err = f.Error(at / "name", Quote(v.name) + " is listed twice"), false);
        if (f.root().at(at).contains("units")) {
            const auto& units = f.root().at(at / "units");
            if (!units.is_object()) return (*err = f.Error(at / "units", "must be an object of units"), false);
            for (const auto& [name, body] : units.items()) {
                Unit u;
                u.name = name;
                const JsonPtr uat = at / "units" / name;
                if (!f.Number(uat / "scale", &u.scale, err)) return false;
                if (u.scale == 0) return (*err = f.Error(uat / "scale", "must not be 0"), false);
                if (body.contains("offset") && !f.Number(uat / "offset", &u.offset, err)) return false;
                if (body.contains("by_density")) {
                    if (!body["by_density"].is_boolean())
                        return (*err = f.Error(uat / "by_density", "must be true or false"), false);
                    u.by_density = body["by_density"].get<bool>();
                }
                v.units.push_back(u);
            }
        }
        if (f.Has(at / "default")) {
            if (!f.Number(at / "default", &v.default_value, err)) return false;
            v.has_default = true;
        }
        entries_.push_back(v);
        // Sorted after each entry so that ByToken's binary search in the duplicate check works for
        // the next entry; entries() stays ordered by token.
        std::sort(entries_.begin(), entries_.end(), [](auto& a, auto& b) { return a.token < b.token; });
    }
    if (f.root().contains("help")) {
        const auto& help = f.root().at("help");
        if (!help.is_object()) return (*err = f.Error(JsonPtr("/help"), "must be an object of help texts"), false);
        for (const auto& [id, text] : help.items()) {
            uint32_t n = 0;
            const JsonPtr at = JsonPtr("/help") / id;
            // Help ids use the token syntax, decimal or 0x, and must fit in 16 bits.
            if (!ParseToken(id, &n) || n > 0xFFFF) return (*err = f.Error(at, "a help id is a number from 1 to 65535"), false);
            if (!text.is_string()) return (*err = f.Error(at, "must be a string"), false);
            help_[n] = text.get<std::string>();
        }
    }
    return true;
}

// A binary search, which is valid because Load keeps entries_ sorted by token.
const VariableEntry* Dictionary::ByToken(uint32_t token) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), token,
                               [](const VariableEntry& v, uint32_t t) { return v.token < t; });
    return it != entries_.end() && it->token == token ? &*it : nullptr;
}

const VariableEntry* Dictionary::Find(const std::string& name) const {
    uint32_t token = 0;
    // Text that parses as a token is looked up only by token; since names never start with a
    // digit, no name is missed.
    if (ParseToken(name, &token)) return ByToken(token);
    for (const VariableEntry& v : entries_)
        if (v.name == name) return &v;
    return nullptr;
}

const std::string* Dictionary::Help(uint32_t id) const {
    auto it = help_.find(id);
    return it == help_.end() ? nullptr : &it->second;
}

// A plain number is taken as raw; an object must hold exactly one unit key, converted with the
// given density when it is above 0 and with the dictionary's own otherwise.
bool Dictionary::Value(const VariableEntry& v, const JsonFile& f, const JsonPtr& at, double* raw, std::string* err,
                       double density) const {
    if (!f.Has(at)) return (*err = f.Error(at, "missing"), false);
    const auto& j = f.root().at(at);
    if (j.is_number()) return f.Number(at, raw, err);
    const std::string known = v.UnitList();
    if (!j.is_object() || j.size() != 1)
        return (*err = f.Error(at, "must be a raw number or {\"UNIT\": number} (" + known + ")"), false);
    const std::string unit = j.begin().key();
    const Unit* u = v.FindUnit(unit);
    if (!u) return (*err = f.Error(at / unit, "unknown unit " + Quote(unit) + " (" + known + ")"), false);
    double value = 0;
    if (!f.Number(at / unit, &value, err)) return false;
    *raw = value * u->ScaleAt(density > 0 ? density : fuel_density_) + u->offset;
    // A finite value can still overflow once scaled, and that is refused rather than stored as an
    // infinity.
    if (!std::isfinite(*raw)) return (*err = f.Error(at / unit, "too large once converted to raw"), false);
    return true;
}

}  // namespace panel
