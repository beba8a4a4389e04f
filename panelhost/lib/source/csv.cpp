// CSV lines, strict decimal numbers, bounded line reading and the column
// mappings shared by recorded flights and the live feed.
#include "source/csv.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#include "base/quote.h"
#include "base/warning.h"

namespace panel {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Strips only spaces and tabs from both ends, so a cell of blanks becomes empty.
std::string_view Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

}  // namespace

// Every comma starts a new cell, with no quoting, so a line with n commas gives n+1 cells and an
// empty line gives one empty cell; the views point into `line` and are valid only while it lives.
void SplitCells(std::string_view line, std::vector<std::string_view>* cells) {
    cells->clear();
    for (size_t start = 0;;) {
        const size_t comma = line.find(',', start);
        // With no comma left, npos as the length takes the rest of the line as the last cell.
        cells->push_back(Trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

// A hand scan first checks the whole text against the strict form, noting where the integer and
// fraction digits lie and the exponent's value; only then does from_chars convert it, and the
// scan's positions decide the result when from_chars reports it out of range.
Decimal ParseDecimal(std::string_view s, double* out) {
    size_t i = 0;
    // Kept for the signed zero given on underflow, so -1e-400 yields -0.
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) ++i;
    const size_t int_start = i;
    while (i < s.size() && Digit(s[i])) ++i;
    const size_t int_digits = i - int_start;
    size_t frac_start = i, frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        frac_start = ++i;
        while (i < s.size() && Digit(s[i])) ++i;
        frac_digits = i - frac_start;
    }
    // There must be a digit on at least one side of the point, so ".", "-" and "e5" fail here.
    if (int_digits + frac_digits == 0) return Decimal::kNotDecimal;
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool minus = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t e = i;
        // The exponent is capped at 2^30 so that a long run of digits cannot overflow it; a capped
        // value is far beyond a double's range either way.
        for (; i < s.size() && Digit(s[i]); ++i) exponent = std::min<int64_t>(exponent * 10 + (s[i] - '0'), int64_t(1) << 30);
        // An e must be followed by digits, so "1e" and "1e+" are refused.
        if (i == e) return Decimal::kNotDecimal;
        if (minus) exponent = -exponent;
    }
    // Anything left over, such as a space, a second point or a point in the exponent, refuses the
    // text.
    if (i != s.size()) return Decimal::kNotDecimal;
    // from_chars takes no leading plus, so it is stepped over; s is not empty here because a digit
    // was found.
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    double v = 0;
    const auto r = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
        *out = v;
        return Decimal::kNumber;
    }
    // Any other failure is refused; only out of range goes on to decide between too large and too
    // small.
    if (r.ec != std::errc::result_out_of_range) return Decimal::kNotDecimal;
    // Beyond a double one way or the other: the power of ten of the first
    // digit that is not 0 tells which.
    int64_t power = exponent;
    size_t k = int_start;
    while (k < int_start + int_digits && s[k] == '0') ++k;
    if (k < int_start + int_digits) {
        power += int64_t(int_start + int_digits - k) - 1;
    } else {
        size_t f = frac_start;
        while (f < frac_start + frac_digits && s[f] == '0') ++f;
        power -= int64_t(f - frac_start) + 1;
    }
    // A leading digit at 10^0 or above means the value overflowed; a negative power means it fell
    // below a double's smallest value and is returned as a zero with the text's sign.
    if (power >= 0) return Decimal::kOutOfRange;
    *out = negative ? -0.0 : 0.0;
    return Decimal::kNumber;
}

CsvReader::~CsvReader() {
    if (file_) std::fclose(file_);
}

bool CsvReader::Open(const std::string& path, std::string* err) {
    path_ = path;
    // Binary mode keeps CR bytes, which Next strips itself when they come before an LF.
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return (*err = path + ": cannot be read", false);
    // A 64 KiB buffer; longer lines are built up across refills in Next.
    buffer_.resize(65536);
    return true;
}

// Refills only once every byte read so far has been taken; false when fread gives nothing, at end
// of file or on a read error.
bool CsvReader::Fill() {
    if (pos_ < end_) return true;
    pos_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return end_ > 0;
}

// Fill refills when needed, so the end is reported before Next has to say it.
bool CsvReader::AtEnd() { return !Fill(); }

// Takes bytes up to the next LF and appends them across refills into line_, so the returned view
// is valid only until the next call.
bool CsvReader::Next(std::string_view* line, std::string* err) {
    line_.clear();
    // any tells a last line without an LF, which is still returned, from nothing left: "a\n" gives
    // one line, while "a\n\n" gives "a" and then an empty line.
    bool any = false;
    for (;;) {
        if (!Fill()) {
            // A fread of 0 can mean end or error, and ferror tells the two apart.
            if (std::ferror(file_)) return (*err = path_ + ": cannot be read", false);
            if (!any) return false;
            break;
        }
        any = true;
        const char* from = buffer_.data() + pos_;
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', end_ - pos_));
        const size_t take = lf ? size_t(lf - from) : end_ - pos_;
        // Checked before the append, so line_ never grows past kMaxLine; the number in the error
        // is that of the line being read.
        if (line_.size() + take > kMaxLine)
            return (*err = path_ + ":" + std::to_string(line_number_ + 1) + ": a line over " +
                           std::to_string(kMaxLine >> 20) + " MiB, longer than a CSV line may be",
                    false);
        line_.append(from, take);
        pos_ += take;
        if (lf) {
            ++pos_;
            break;
        }
    }
    ++line_number_;
    // Only a CR right before the LF or the end of file is dropped; CRs elsewhere stay in the line.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    std::string_view l(line_);
    if (line_number_ == 1 && l.substr(0, 3) == "\xEF\xBB\xBF") {
        l.remove_prefix(3);
        Warn(path_ + ": starts with a UTF-8 byte-order mark; skipped");
    }
    *line = l;
    return true;
}

// Checks the fields strictly, finds the variable, then sets scale and offset either from a named
// unit at the given density or from explicit numbers, which default to 1 and 0.
bool ReadColumnMap(const JsonFile& m, const JsonPtr& at, const Dictionary& dict, double density, ColumnMap* out,
                   std::string* err) {
    const nlohmann::json& body = m.root().at(at);
    if (!body.is_object()) return (*err = m.Error(at, "must be {\"variable\": ..., \"unit\" or \"scale\"}"), false);
    for (const auto& [k, _] : body.items())
        if (k != "variable" && k != "unit" && k != "scale" && k != "offset") return (*err = m.Error(at / k, "unknown field"), false);
    if (!body.contains("variable")) return (*err = m.Error(at / "variable", "missing"), false);
    const auto& var = body["variable"];
    // An unsigned number becomes decimal text so that Find reads it as a token; any other type
    // leaves the name empty and is refused below.
    const std::string name = var.is_string()            ? var.get<std::string>()
                             : var.is_number_unsigned() ? std::to_string(var.get<unsigned long long>())
                                                        : "";
    const VariableEntry* v = name.empty() ? nullptr : dict.Find(name);
    if (!v)
        return (*err = m.Error(at / "variable", name.empty() ? "must be a variable name or token"
                                                             : "no variable is named " + Quote(name) +
                                                                   " (panelhost vars lists them)"),
                false);
    ColumnMap c;
    c.variable = v;
    if (body.contains("unit")) {
        std::string unit;
        if (!m.String(at / "unit", &unit, err)) return false;
        // A unit fixes both scale and offset, so it cannot be given together with them.
        if (body.contains("scale") || body.contains("offset"))
            return (*err = m.Error(at / "unit", "give a unit or a scale and offset, not both"), false);
        const Unit* u = v->FindUnit(unit);
        if (!u) {
            std::string known;
            for (const Unit& k : v->units) known += (known.empty() ? "" : ", ") + k.name;
            return (*err = m.Error(at / "unit", "unknown unit " + Quote(unit) + " for " + v->name +
                                                    (known.empty() ? " (raw values only)" : " (units: " + known + ")")),
                    false);
        }
        // For a unit by density with scale 1 at 6 pounds per gallon, 60 pounds maps to raw 10.
        c.scale = u->ScaleAt(density);
        c.offset = u->offset;
    } else {
        if (body.contains("scale") && !m.Number(at / "scale", &c.scale, err)) return false;
        if (body.contains("offset") && !m.Number(at / "offset", &c.offset, err)) return false;
    }
    *out = c;
    return true;
}

// A linear search by token, so the same variable given once by name and once by token is found as
// one.
const MappingConstant* MappingExtras::Find(uint32_t token) const {
    for (const MappingConstant& c : constants)
        if (c.variable->token == token) return &c;
    return nullptr;
}

bool ReadMappingExtras(const JsonFile& m, const Dictionary& dict, MappingExtras* out, std::string* err) {
    // The dictionary's density is the default, and it is read before the constants because their
    // unit values are converted with it.
    out->density = dict.fuel_density();
    out->constants.clear();
    const JsonPtr density("/density");
    if (m.Has(density)) {
        if (!m.Number(density, &out->density, err)) return false;
        // The comparison is negated so that a NaN fails as well as any value outside 1 to 20.
        if (!(out->density >= 1 && out->density <= 20))
            return (*err = m.Error(density, "pounds per US gallon, from 1 to 20"), false);
    }
    const JsonPtr constants("/constants");
    if (!m.Has(constants)) return true;
    const nlohmann::json& body = m.root().at(constants);
    if (!body.is_object()) return (*err = m.Error(constants, "must be an object of variables and their values"), false);
    for (const auto& [name, value] : body.items()) {
        MappingConstant c;
        c.at = constants / name;
        c.variable = dict.Find(name);
        if (!c.variable)
            return (*err = m.Error(c.at, "no variable is named " + Quote(name) + " (panelhost vars lists them)"), false);
        // Duplicates are caught by token, so a variable cannot be given both by its name and by
        // its token.
        if (out->Find(c.variable->token))
            return (*err = m.Error(c.at, "variable " + c.variable->name + " is given twice"), false);
        // Converts a raw number or {"UNIT": number} using this file's density.
        if (!dict.Value(*c.variable, m, c.at, &c.raw, err, out->density)) return false;
        out->constants.push_back(c);
    }
    return true;
}

}  // namespace panel
