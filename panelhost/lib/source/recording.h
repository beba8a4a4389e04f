// Recorded flights: a CSV file whose first line names the columns, one of
// them the time in seconds, and a mapping file that assigns columns to
// variables, each with its unit conversion:
//
//   {"time": "t",
//    "columns": {"ias_kt": {"variable": "airspeed", "unit": "knots"},
//                "rpm1":   {"variable": 135, "scale": 1, "offset": 0}},
//    "constants": {"fuel_capacity_inner_port": {"us_gallons": 150}}}
//
// "constants" hold variables that no column carries at one value (a
// simulator's fixed values, such as tank capacities, which loggers do not
// write); "density" is the fuel's pounds per US gallon for values given in
// pounds.
//
// Without a mapping the time column is "time" and every other column is
// named by a variable (name or token) and holds raw values: the form the
// host records in. Values between samples are interpolated linearly; before
// the first sample the first holds, after the last the last. An empty cell,
// a short or long row, a value that is not a decimal number or too large for
// a double, and a time that does not increase are errors naming the file,
// the line and the column.
#pragma once

#include <cstdio>
#include <memory>

#include "base/output_file.h"
#include "source/dictionary.h"
#include "source/source.h"

namespace panel {

class CsvReader;

class Recording : public DataSource {
public:
    // mapping_path empty: the columns name variables, raw values.
    static std::unique_ptr<Recording> Load(const std::string& csv_path, const std::string& mapping_path,
                                           const Dictionary& dict, std::string* err);

    const std::vector<uint32_t>& tokens() const override { return tokens_; }
    const std::vector<uint32_t>* data_tokens() const override { return &data_tokens_; }
    void ValuesAt(double t, std::vector<double>* values) const override;
    double duration() const override { return times_.empty() ? 0 : times_.back(); }
    size_t samples() const { return times_.size(); }

private:
    static std::unique_ptr<Recording> Read(CsvReader& in, const std::string& csv_path, const std::string& mapping_path,
                                           const Dictionary& dict, std::string* err);

    std::vector<uint32_t> tokens_;              // the columns', then the constants'
    std::vector<uint32_t> data_tokens_;         // the columns'
    std::vector<double> times_;
    std::vector<std::vector<double>> columns_;  // per column, one value per sample
    std::vector<double> constants_;
    mutable size_t cursor_ = 0;                 // last sample found; playback mostly moves forwards
};

// Writes what a source gives, sample by sample, in the form Recording reads
// back without a mapping: time, then one column per variable by name, raw
// values printed to round-trip exactly.
class RecordingWriter {
public:
    bool Open(const std::string& path, const std::vector<uint32_t>& tokens, const Dictionary& dict, std::string* err);
    bool Write(double t, const std::vector<double>& values, std::string* err);
    // The file is in place only once closed (base/output_file.h).
    bool Close(std::string* err);

private:
    OutputFile out_;
    std::FILE* file_ = nullptr;
    std::string path_;
};

}  // namespace panel
