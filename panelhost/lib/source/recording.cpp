// Recorded flights: reading a CSV and its mapping, interpolating between
// samples, and recording a running source back to CSV.
#include "source/recording.h"

#include <cmath>
#include <new>
#include <string_view>
#include <unordered_map>

#include "base/quote.h"
#include "source/csv.h"
#include "source/json_file.h"

namespace panel {
namespace {

// One used CSV column's variable token and its conversion to raw, value * scale + offset; with no
// mapping file it is always scale 1, offset 0.
struct Column {
    uint32_t token = 0;
    double scale = 1, offset = 0;
};

}  // namespace

// Opens the CSV and leaves all reading to Read; running out of memory anywhere in it becomes an
// error naming the line the reader had reached, and nullptr.
std::unique_ptr<Recording> Recording::Load(const std::string& csv_path, const std::string& mapping_path,
                                           const Dictionary& dict, std::string* err) {
    CsvReader in;
    if (!in.Open(csv_path, err)) return nullptr;
    try {
        return Read(in, csv_path, mapping_path, dict, err);
    } catch (const std::bad_alloc&) {
        *err = csv_path + ":" + std::to_string(in.line()) + ": out of memory reading it";
        return nullptr;
    }
}

std::unique_ptr<Recording> Recording::Read(CsvReader& in, const std::string& csv_path, const std::string& mapping_path,
                                           const Dictionary& dict, std::string* err) {
    // err starts empty because the loop below ends the same way on end of file and on a read
    // error, and only a non-empty err tells them apart afterwards.
    err->clear();
    std::string_view line;
    if (!in.Next(&line, err)) {
        if (err->empty()) *err = csv_path + ":1: empty file: the first line names the columns";
        return nullptr;
    }
    std::vector<std::string_view> cells;
    SplitCells(line, &cells);
    // The names are kept as owned strings because cells is reused for every later line; index's
    // keys view these strings, so header must not change while index is used.
    const std::vector<std::string> header(cells.begin(), cells.end());
    // Column names to their index, so that finding each is not a search.
    std::unordered_map<std::string_view, size_t> index;
    index.reserve(header.size());
    for (size_t i = 0; i < header.size(); ++i) {
        // Every column needs a distinct, non-empty name: for example "time,a,time" fails with
        // column "time" named twice.
        if (header[i].empty()) return (*err = csv_path + ":1: column " + std::to_string(i + 1) + " has no name", nullptr);
        if (!index.emplace(header[i], i).second)
            return (*err = csv_path + ":1: column " + Quote(header[i]) + " is named twice", nullptr);
    }
    // A missing name yields header.size(), one past the last column, which the callers test for.
    auto index_of = [&](const std::string& name) {
        const auto it = index.find(name);
        return it == index.end() ? header.size() : it->second;
    };
    // Which CSV column feeds which variable, and how.
    std::string time_name = "time";
    std::vector<std::pair<size_t, Column>> used;  // CSV column index, conversion
    std::unordered_map<uint32_t, size_t> fed;     // token to its entry in used
    MappingExtras extras;
    if (mapping_path.empty()) {
        // Without a mapping, every column but the time column must name a dictionary variable, and
        // no constants are set.
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == time_name) continue;
            const VariableEntry* v = dict.Find(header[i]);
            if (!v)
                return (*err = csv_path + ":1: column " + Quote(header[i]) +
                               " names no variable (give a mapping file, or see panelhost vars)",
                        nullptr);
            // fed maps a variable's token to its entry in used, so a second column feeding the
            // same variable is caught here.
            if (!fed.emplace(v->token, used.size()).second)
                return (*err = csv_path + ":1: column " + Quote(header[i]) + ": variable " + v->name +
                               " is fed by two columns",
                        nullptr);
            used.push_back({i, Column{v->token, 1, 0}});
        }
    } else {
        JsonFile m;
        if (!m.Load(mapping_path, err)) return nullptr;
        if (!m.root().is_object()) return (*err = m.Error(JsonPtr(), "a mapping is a JSON object"), nullptr);
        // Only "time", "columns", "constants" and "density" may appear at the top of the mapping.
        for (const auto& [key, _] : m.root().items())
            if (key != "time" && key != "columns" && key != "constants" && key != "density")
                return (*err = m.Error((JsonPtr() / key), "unknown field"), nullptr);
        // The extras are read before the columns so that the density reaches ReadColumnMap and
        // each constant can be checked against the columns below.
        if (!ReadMappingExtras(m, dict, &extras, err)) return nullptr;
        if (m.Has(JsonPtr("/time")) && !m.String(JsonPtr("/time"), &time_name, err)) return nullptr;
        if (index_of(time_name) == header.size())
            return (*err = m.Error(JsonPtr("/time"), "the CSV " + csv_path + " has no column " + Quote(time_name)), nullptr);
        const JsonPtr cols("/columns");
        if (!m.root().contains("columns") || !m.root()["columns"].is_object() || m.root()["columns"].empty())
            return (*err = m.Error(cols, "must be an object mapping columns to variables"), nullptr);
        for (const auto& [name, body] : m.root()["columns"].items()) {
            const JsonPtr at = cols / name;
            const size_t i = index_of(name);
            if (i == header.size())
                return (*err = m.Error(at, "the CSV " + csv_path + " has no column " + Quote(name)), nullptr);
            ColumnMap c;
            if (!ReadColumnMap(m, at, dict, extras.density, &c, err)) return nullptr;
            if (!fed.emplace(c.variable->token, used.size()).second)
                return (*err = m.Error(at / "variable", "variable " + c.variable->name + " is fed by two columns"), nullptr);
            // A variable cannot be both fed by a column and held by a constant.
            if (const MappingConstant* k = extras.Find(c.variable->token))
                return (*err = m.Error(k->at, "variable " + c.variable->name + " is fed by column " + Quote(name) +
                                                  " and held by a constant"),
                        nullptr);
            used.push_back({i, Column{c.variable->token, c.scale, c.offset}});
        }
    }
    // This also covers the case with no mapping, where nothing has yet checked that a "time"
    // column exists.
    const size_t time_index = index_of(time_name);
    if (time_index == header.size()) return (*err = csv_path + ":1: no " + Quote(time_name) + " column", nullptr);
    const std::string time_shown = QuoteIfNeeded(time_name);

    // tokens_ lists the columns' variables in the order of used, then the constants' variables;
    // data_tokens_ is the columns alone. ValuesAt relies on this order.
    auto r = std::unique_ptr<Recording>(new Recording);
    std::vector<double>* times = &r->times_;
    for (const auto& [i, c] : used) r->tokens_.push_back(c.token);
    r->data_tokens_ = r->tokens_;
    for (const MappingConstant& k : extras.constants) {
        r->tokens_.push_back(k.variable->token);
        r->constants_.push_back(k.raw);
    }
    // There is one vector per used column, each growing in step with times_.
    r->columns_.resize(used.size());
    while (in.Next(&line, err)) {
        const std::string where = csv_path + ":" + std::to_string(in.line());
        // A blank line is allowed only as the last line of the file.
        if (line.empty()) {
            if (in.AtEnd()) break;  // a final blank line
            return (*err = where + ": empty line", nullptr);
        }
        SplitCells(line, &cells);
        if (cells.size() != header.size())
            return (*err = where + ": " + std::to_string(cells.size()) + " fields where the first line names " +
                           std::to_string(header.size()),
                    nullptr);
        double t = 0;
        const std::string_view time_cell = cells[time_index];
        if (time_cell.empty()) return (*err = where + ": column " + time_shown + ": empty (a gap)", nullptr);
        // Times must be decimal numbers of 0 or more that strictly increase: 0.5 followed by 0.5
        // repeats, and 0.5 followed by 0.4 goes back.
        if (ParseDecimal(time_cell, &t) != Decimal::kNumber || t < 0)
            return (*err = where + ": column " + time_shown + ": " + Quote(time_cell) +
                           " is not a time in seconds (a decimal number, 0 or more)",
                    nullptr);
        if (!times->empty() && t <= times->back())
            return (*err = where + ": column " + time_shown + ": time " + QuoteIfNeeded(time_cell) +
                           (t == times->back() ? " repeats the line before" : " is before the line before: times must increase"),
                    nullptr);
        times->push_back(t);
        for (size_t k = 0; k < used.size(); ++k) {
            const std::string_view cell = cells[used[k].first];
            double v = 0;
            const auto col = [&] { return where + ": column " + QuoteIfNeeded(header[used[k].first]) + ": "; };
            if (cell.empty()) return (*err = col() + "empty (a gap)", nullptr);
            switch (ParseDecimal(cell, &v)) {
                case Decimal::kNumber:
                    break;
                case Decimal::kNotDecimal:
                    return (*err = col() + Quote(cell) + " is not a decimal number", nullptr);
                case Decimal::kOutOfRange:
                    return (*err = col() + Quote(cell) + " is too large for a double", nullptr);
            }
            // For example, scale 2 and offset 1 turn a cell of 3 into 7. A finite cell can still
            // overflow here, hence the check that follows.
            v = v * used[k].second.scale + used[k].second.offset;
            if (!std::isfinite(v)) return (*err = col() + "too large once converted to raw", nullptr);
            r->columns_[k].push_back(v);
        }
    }
    // Next returns false both at the end and on failure, and only a failure has set err.
    if (!err->empty()) return nullptr;
    // A file with only its label line has no samples.
    if (times->empty()) return (*err = csv_path + ":2: no samples after the first line", nullptr);
    return r;
}

// Fills values with the columns at time t, then the constants. Read always leaves at least one
// sample, which times_[0] below needs.
void Recording::ValuesAt(double t, std::vector<double>* values) const {
    values->resize(tokens_.size());
    const size_t n = times_.size();
    const size_t columns = columns_.size();
    for (size_t k = 0; k < constants_.size(); ++k) (*values)[columns + k] = constants_[k];
    // The sample at or before t, searched from the last one found.
    if (cursor_ >= n || times_[cursor_] > t) cursor_ = 0;
    while (cursor_ + 1 < n && times_[cursor_ + 1] <= t) ++cursor_;
    const size_t a = cursor_;
    // Before the first sample, or at or after the last, the end value is held. Otherwise the value
    // is interpolated linearly: with times 0 and 2, values 10 and 20, and t = 0.5, f is 0.25 and
    // the value is 12.5.
    const bool before = t <= times_[0], after = a + 1 >= n;
    for (size_t k = 0; k < columns; ++k) {
        const auto& c = columns_[k];
        if (before) (*values)[k] = c[0];
        else if (after) (*values)[k] = c[n - 1];
        else {
            const double f = (t - times_[a]) / (times_[a + 1] - times_[a]);
            (*values)[k] = c[a] + (c[a + 1] - c[a]) * f;
        }
    }
}

// Writes the label line: "time", then each token's variable name, or the token's number when the
// dictionary lacks it. This matches the no-mapping form that Read takes.
bool RecordingWriter::Open(const std::string& path, const std::vector<uint32_t>& tokens, const Dictionary& dict,
                           std::string* err) {
    path_ = path;
    if (!out_.Open(path, OutputFile::kReplace, err)) return false;
    file_ = out_.file();
    std::fputs("time", file_);
    for (uint32_t t : tokens) {
        const VariableEntry* v = dict.ByToken(t);
        std::fprintf(file_, ",%s", v ? v->name.c_str() : std::to_string(t).c_str());
    }
    std::fputc('\n', file_);
    return true;
}

bool RecordingWriter::Write(double t, const std::vector<double>& values, std::string* err) {
    // 17 significant digits are enough to read each double back exactly.
    std::fprintf(file_, "%.17g", t);
    for (double v : values) {
        // A value that is not finite is refused, and the error names its time.
        if (!std::isfinite(v)) return (*err = path_ + ": a value at time " + std::to_string(t) + " is not finite", false);
        std::fprintf(file_, ",%.17g", v);
    }
    std::fputc('\n', file_);
    // ferror reports a failed write in this row or any earlier one.
    if (!std::ferror(file_)) return true;
    if (out_.Flush(err)) *err = "cannot write " + path_;  // the file's own error, when it has one
    return false;
}

bool RecordingWriter::Close(std::string* err) {
    // file_ is cleared before Commit; Close's result is Commit's.
    file_ = nullptr;
    return out_.Commit(err);
}

}  // namespace panel
