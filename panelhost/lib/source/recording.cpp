// Recorded flights: reading a CSV and its mapping, interpolating between
// samples, and recording a running source back to CSV.
#include "source/recording.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "source/json_file.h"

namespace panel {
namespace {

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',') out.emplace_back();
        else out.back() += c;
    }
    for (std::string& s : out) {
        const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }
    return out;
}

bool ParseNumber(const std::string& s, double* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    *out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno != ERANGE && std::isfinite(*out);
}

struct Column {
    uint32_t token = 0;
    double scale = 1, offset = 0;
};

}  // namespace

std::unique_ptr<Recording> Recording::Load(const std::string& csv_path, const std::string& mapping_path,
                                           const Dictionary& dict, std::string* err) {
    std::ifstream in(csv_path, std::ios::binary);
    if (!in) return (*err = csv_path + ": cannot be read", nullptr);
    std::string line;
    if (!std::getline(in, line)) return (*err = csv_path + ":1: empty file: the first line names the columns", nullptr);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> header = SplitCsv(line);
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i].empty()) return (*err = csv_path + ":1: column " + std::to_string(i + 1) + " has no name", nullptr);
        if (std::find(header.begin(), header.begin() + long(i), header[i]) != header.begin() + long(i))
            return (*err = csv_path + ":1: column \"" + header[i] + "\" is named twice", nullptr);
    }
    // Which CSV column feeds which variable, and how.
    std::string time_name = "time";
    std::vector<std::pair<size_t, Column>> used;  // CSV column index, conversion
    auto index_of = [&](const std::string& name) {
        return size_t(std::find(header.begin(), header.end(), name) - header.begin());
    };
    if (mapping_path.empty()) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == time_name) continue;
            const VariableEntry* v = dict.Find(header[i]);
            if (!v)
                return (*err = csv_path + ":1: column \"" + header[i] +
                               "\" names no variable (give a mapping file, or see panelhost vars)",
                        nullptr);
            used.push_back({i, Column{v->token, 1, 0}});
        }
    } else {
        JsonFile m;
        if (!m.Load(mapping_path, err)) return nullptr;
        if (!m.root().is_object()) return (*err = m.Error(JsonPtr(), "a mapping is a JSON object"), nullptr);
        for (const auto& [key, _] : m.root().items())
            if (key != "time" && key != "columns") return (*err = m.Error((JsonPtr() / key), "unknown field"), nullptr);
        if (m.Has(JsonPtr("/time")) && !m.String(JsonPtr("/time"), &time_name, err)) return nullptr;
        if (index_of(time_name) == header.size())
            return (*err = m.Error(JsonPtr("/time"), "the CSV " + csv_path + " has no column \"" + time_name + "\""), nullptr);
        const JsonPtr cols("/columns");
        if (!m.root().contains("columns") || !m.root()["columns"].is_object() || m.root()["columns"].empty())
            return (*err = m.Error(cols, "must be an object mapping columns to variables"), nullptr);
        for (const auto& [name, body] : m.root()["columns"].items()) {
            const JsonPtr at = cols / name;
            const size_t index = index_of(name);
            if (index == header.size())
                return (*err = m.Error(at, "the CSV " + csv_path + " has no column \"" + name + "\""), nullptr);
            if (!body.is_object()) return (*err = m.Error(at, "must be {\"variable\": ..., \"unit\" or \"scale\"}"), nullptr);
            for (const auto& [k, _] : body.items())
                if (k != "variable" && k != "unit" && k != "scale" && k != "offset")
                    return (*err = m.Error(at / k, "unknown field"), nullptr);
            if (!body.contains("variable")) return (*err = m.Error(at / "variable", "missing"), nullptr);
            const auto& var = body["variable"];
            const std::string var_name = var.is_string() ? var.get<std::string>()
                                         : var.is_number_unsigned() ? std::to_string(var.get<unsigned long long>())
                                                                    : "";
            const VariableEntry* v = var_name.empty() ? nullptr : dict.Find(var_name);
            if (!v)
                return (*err = m.Error(at / "variable",
                                       var_name.empty() ? "must be a variable name or token"
                                                        : "no variable is named \"" + var_name + "\" (panelhost vars lists them)"),
                        nullptr);
            Column c{v->token, 1, 0};
            if (body.contains("unit")) {
                std::string unit;
                if (!m.String(at / "unit", &unit, err)) return nullptr;
                if (body.contains("scale") || body.contains("offset"))
                    return (*err = m.Error(at / "unit", "give a unit or a scale and offset, not both"), nullptr);
                const Unit* u = v->FindUnit(unit);
                if (!u) {
                    std::string known;
                    for (const Unit& k : v->units) known += (known.empty() ? "" : ", ") + k.name;
                    return (*err = m.Error(at / "unit", "unknown unit \"" + unit + "\" for " + v->name +
                                                            (known.empty() ? " (raw values only)" : " (units: " + known + ")")),
                            nullptr);
                }
                c.scale = u->scale;
                c.offset = u->offset;
            } else {
                if (body.contains("scale") && !m.Number(at / "scale", &c.scale, err)) return nullptr;
                if (body.contains("offset") && !m.Number(at / "offset", &c.offset, err)) return nullptr;
            }
            for (const auto& [i, other] : used)
                if (other.token == c.token)
                    return (*err = m.Error(at / "variable", "variable " + v->name + " is fed by two columns"), nullptr);
            used.push_back({index, c});
        }
    }
    const size_t time_index = index_of(time_name);
    if (time_index == header.size()) return (*err = csv_path + ":1: no \"" + time_name + "\" column", nullptr);

    auto r = std::unique_ptr<Recording>(new Recording);
    for (const auto& [i, c] : used) r->tokens_.push_back(c.token);
    r->columns_.resize(used.size());
    std::vector<std::string> cells;
    for (int number = 2; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = csv_path + ":" + std::to_string(number);
        if (line.empty()) {
            if (in.peek() == EOF) break;  // a final blank line
            return (*err = where + ": empty line", nullptr);
        }
        cells = SplitCsv(line);
        if (cells.size() != header.size())
            return (*err = where + ": " + std::to_string(cells.size()) + " fields where the first line names " +
                           std::to_string(header.size()),
                    nullptr);
        double t = 0;
        if (cells[time_index].empty()) return (*err = where + ": column " + time_name + ": empty (a gap)", nullptr);
        if (!ParseNumber(cells[time_index], &t) || t < 0)
            return (*err = where + ": column " + time_name + ": \"" + cells[time_index] +
                           "\" is not a time in seconds (a finite number, 0 or more)",
                    nullptr);
        if (!r->times_.empty() && t <= r->times_.back())
            return (*err = where + ": column " + time_name + ": time " + cells[time_index] +
                           (t == r->times_.back() ? " repeats the line before" : " is before the line before: times must increase"),
                    nullptr);
        r->times_.push_back(t);
        for (size_t k = 0; k < used.size(); ++k) {
            const std::string& cell = cells[used[k].first];
            const std::string col = ": column " + header[used[k].first] + ": ";
            double v = 0;
            if (cell.empty()) return (*err = where + col + "empty (a gap)", nullptr);
            if (!ParseNumber(cell, &v)) return (*err = where + col + "\"" + cell + "\" is not a finite number", nullptr);
            v = v * used[k].second.scale + used[k].second.offset;
            if (!std::isfinite(v)) return (*err = where + col + "too large once converted to raw", nullptr);
            r->columns_[k].push_back(v);
        }
    }
    if (r->times_.empty()) return (*err = csv_path + ":2: no samples after the first line", nullptr);
    return r;
}

void Recording::ValuesAt(double t, std::vector<double>* values) const {
    values->resize(tokens_.size());
    const size_t n = times_.size();
    // The sample at or before t, searched from the last one found.
    if (cursor_ >= n || times_[cursor_] > t) cursor_ = 0;
    while (cursor_ + 1 < n && times_[cursor_ + 1] <= t) ++cursor_;
    const size_t a = cursor_;
    const bool before = t <= times_[0], after = a + 1 >= n;
    for (size_t k = 0; k < tokens_.size(); ++k) {
        const auto& c = columns_[k];
        if (before) (*values)[k] = c[0];
        else if (after) (*values)[k] = c[n - 1];
        else {
            const double f = (t - times_[a]) / (times_[a + 1] - times_[a]);
            (*values)[k] = c[a] + (c[a + 1] - c[a]) * f;
        }
    }
}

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
    std::fprintf(file_, "%.17g", t);
    for (double v : values) {
        if (!std::isfinite(v)) return (*err = path_ + ": a value at time " + std::to_string(t) + " is not finite", false);
        std::fprintf(file_, ",%.17g", v);
    }
    std::fputc('\n', file_);
    if (!std::ferror(file_)) return true;
    if (out_.Flush(err)) *err = "cannot write " + path_;  // the file's own error, when it has one
    return false;
}

bool RecordingWriter::Close(std::string* err) {
    file_ = nullptr;
    return out_.Commit(err);
}

}  // namespace panel
