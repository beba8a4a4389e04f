// Comma-separated lines as recorded flights and the live feed give them,
// and the mapping files that say which column feeds which variable:
// cells split at every comma with the spaces and tabs around each trimmed,
// numbers in decimal only, files read line by line within a bound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "source/dictionary.h"
#include "source/json_file.h"

namespace panel {

// The cells of one line (without its end), as views into it.
void SplitCells(std::string_view line, std::vector<std::string_view>* cells);

enum class Decimal { kNumber, kNotDecimal, kOutOfRange };
// A number as [+-]DIGITS[.DIGITS][e[+-]DIGITS], a digit on at least one side
// of the point, and nothing else: no hexadecimal, inf, nan or spaces. One too
// small for a double is the subnormal or zero it rounds to; one too large
// is kOutOfRange.
Decimal ParseDecimal(std::string_view text, double* out);

// A CSV file line by line, numbered from 1: a UTF-8 byte-order mark before
// the first line is skipped (and warned of), a CR before a line's LF
// dropped, and a line longer than kMaxLine refused.
class CsvReader {
public:
    static constexpr size_t kMaxLine = size_t(4) << 20;

    ~CsvReader();
    bool Open(const std::string& path, std::string* err);
    // The next line; false at the end of the file, or on an error (err set).
    bool Next(std::string_view* line, std::string* err);
    // No line left.
    bool AtEnd();
    int line() const { return line_number_; }  // the line Next gave last

private:
    bool Fill();
    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<char> buffer_;
    size_t pos_ = 0, end_ = 0;
    std::string line_;
    int line_number_ = 0;
};

// What a mapping file says of one column, {"variable": NAME or TOKEN, and
// "unit": UNIT or "scale" and "offset"}: the variable and raw = value x
// scale + offset. A unit by density takes `density` (pounds per US gallon).
struct ColumnMap {
    const VariableEntry* variable = nullptr;
    double scale = 1, offset = 0;
};
bool ReadColumnMap(const JsonFile& m, const JsonPtr& at, const Dictionary& dict, double density, ColumnMap* out,
                   std::string* err);

// What a mapping file says beside its columns, alike for recorded flights
// and the live feed: "density", the fuel's pounds per US gallon for units
// by density (the dictionary's fuel_density when not given), and
// "constants", variables held at one value that no column carries, such
// as a tank's capacity: {"NAME or TOKEN": raw number or {"UNIT": number}}.
struct MappingConstant {
    const VariableEntry* variable = nullptr;
    double raw = 0;
    JsonPtr at;  // its place in the file, for errors
};
struct MappingExtras {
    double density = 0;
    std::vector<MappingConstant> constants;
    // The constant that holds a variable; null when none does.
    const MappingConstant* Find(uint32_t token) const;
};
bool ReadMappingExtras(const JsonFile& m, const Dictionary& dict, MappingExtras* out, std::string* err);

}  // namespace panel
