// The live feed: the mapping, the datagram parser, the non-blocking UDP
// socket it drains once per update, and the key events sent back out.
#include "source/live_feed.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/json_file.h"

namespace panel {
namespace {

void SplitFields(const std::string& line, std::vector<std::string>* out) {
    out->assign(1, std::string());
    for (char c : line) {
        if (c == ',') out->emplace_back();
        else out->back() += c;
    }
    for (std::string& s : *out) {
        const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        s = a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }
}

bool ParseNumber(const std::string& s, double* out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    *out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno != ERANGE && std::isfinite(*out);
}

bool MakeAddress(const std::string& text, sockaddr_in* addr, std::string* err) {
    std::string host;
    uint16_t port = 0;
    if (!ParseUdpAddress(text, &host, &port, err)) return false;
    std::memset(addr, 0, sizeof *addr);
    addr->sin_family = AF_INET;
    addr->sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr->sin_addr) != 1)
        return (*err = "\"" + text + "\": \"" + host + "\" is not an IPv4 address", false);
    return true;
}

}  // namespace

bool ParseUdpAddress(const std::string& text, std::string* host, uint16_t* port, std::string* err) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return (*err = "\"" + text + "\": give ADDRESS:PORT, such as 127.0.0.1:49003", false);
    const std::string p = text.substr(colon + 1);
    char* end = nullptr;
    const long v = p.empty() ? -1 : std::strtol(p.c_str(), &end, 10);
    if (p.empty() || *end || v < 0 || v > 65535)
        return (*err = "\"" + text + "\": the port \"" + p + "\" is not a number from 0 to 65535", false);
    *host = text.substr(0, colon);
    *port = uint16_t(v);
    return true;
}

std::unique_ptr<LiveFeed> LiveFeed::Open(const std::string& mapping_path, const std::string& listen,
                                         double stale_seconds, const Dictionary& dict, std::string* err) {
    auto feed = std::unique_ptr<LiveFeed>(new LiveFeed);
    feed->stale_seconds_ = stale_seconds;
    JsonFile m;
    if (!m.Load(mapping_path, err)) return nullptr;
    if (!m.root().is_object()) return (*err = m.Error(JsonPtr(), "a mapping is a JSON object"), nullptr);
    for (const auto& [key, _] : m.root().items())
        if (key != "fields" && key != "columns") return (*err = m.Error(JsonPtr() / key, "unknown field"), nullptr);
    if (m.Has(JsonPtr("/fields"))) {
        long long n = 0;
        if (!m.Int(JsonPtr("/fields"), 1, 1000, &n, err)) return nullptr;
        feed->field_count_ = size_t(n);
    }
    const JsonPtr cols("/columns");
    if (!m.root().contains("columns") || !m.root()["columns"].is_object() || m.root()["columns"].empty())
        return (*err = m.Error(cols, "must be an object mapping fields (1-based position or label) to variables"), nullptr);
    bool any_position = false;
    for (const auto& [name, body] : m.root()["columns"].items()) {
        const JsonPtr at = cols / name;
        Field f;
        const bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
            const long pos = std::strtol(name.c_str(), nullptr, 10);
            if (pos < 1 || pos > 1000) return (*err = m.Error(at, "a field position counts from 1 to 1000"), nullptr);
            if (feed->field_count_ && size_t(pos) > feed->field_count_)
                return (*err = m.Error(at, "position " + name + " is past \"fields\": " +
                                               std::to_string(feed->field_count_)),
                        nullptr);
            f.position = size_t(pos - 1);
            any_position = true;
        } else {
            f.label = name;
            feed->by_label_ = true;
        }
        if (!body.is_object()) return (*err = m.Error(at, "must be {\"variable\": ..., \"unit\" or \"scale\"}"), nullptr);
        for (const auto& [k, _] : body.items())
            if (k != "variable" && k != "unit" && k != "scale" && k != "offset")
                return (*err = m.Error(at / k, "unknown field"), nullptr);
        if (!body.contains("variable")) return (*err = m.Error(at / "variable", "missing"), nullptr);
        const auto& var = body["variable"];
        const std::string var_name = var.is_string()            ? var.get<std::string>()
                                     : var.is_number_unsigned() ? std::to_string(var.get<unsigned long long>())
                                                                : "";
        const VariableEntry* v = var_name.empty() ? nullptr : dict.Find(var_name);
        if (!v)
            return (*err = m.Error(at / "variable", var_name.empty()
                                                        ? "must be a variable name or token"
                                                        : "no variable is named \"" + var_name + "\" (panelhost vars lists them)"),
                    nullptr);
        f.token = v->token;
        if (body.contains("unit")) {
            std::string unit;
            if (!m.String(at / "unit", &unit, err)) return nullptr;
            if (body.contains("scale") || body.contains("offset"))
                return (*err = m.Error(at / "unit", "give a unit or a scale and offset, not both"), nullptr);
            const Unit* u = v->FindUnit(unit);
            if (!u) return (*err = m.Error(at / "unit", "unknown unit \"" + unit + "\" for " + v->name), nullptr);
            f.scale = u->scale;
            f.offset = u->offset;
        } else {
            if (body.contains("scale") && !m.Number(at / "scale", &f.scale, err)) return nullptr;
            if (body.contains("offset") && !m.Number(at / "offset", &f.offset, err)) return nullptr;
        }
        for (const Field& other : feed->fields_)
            if (other.token == f.token)
                return (*err = m.Error(at / "variable", "variable " + v->name + " is fed by two fields"), nullptr);
        feed->fields_.push_back(f);
        feed->tokens_.push_back(f.token);
    }
    if (any_position && feed->by_label_)
        return (*err = m.Error(cols, "name fields all by position or all by label, not both"), nullptr);
    if (!feed->by_label_ && !feed->field_count_)
        return (*err = m.Error(JsonPtr("/fields"), "missing: fields named by position need the count of fields a line has"),
                nullptr);
    feed->values_.assign(feed->tokens_.size(), 0);
    feed->buffer_.resize(65536);

    sockaddr_in addr{};
    if (!MakeAddress(listen, &addr, err)) return nullptr;
    feed->socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (feed->socket_ < 0) return (*err = std::string("live feed: no UDP socket: ") + std::strerror(errno), nullptr);
    // A burst between two updates waits in the socket's queue; a larger one
    // keeps more of it, though only the newest counts.
    const int size = 1 << 20;
    setsockopt(feed->socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (bind(feed->socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return (*err = "live feed: cannot listen on " + listen + ": " + std::strerror(errno), nullptr);
    socklen_t len = sizeof addr;
    getsockname(feed->socket_, reinterpret_cast<sockaddr*>(&addr), &len);
    feed->port_ = ntohs(addr.sin_port);
    return feed;
}

LiveFeed::~LiveFeed() {
    if (socket_ >= 0) close(socket_);
    if (out_socket_ >= 0) close(out_socket_);
}

bool LiveFeed::SendEventsTo(const std::string& address, std::string* err) {
    sockaddr_in addr{};
    if (!MakeAddress(address, &addr, err)) return false;
    out_socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (out_socket_ < 0) return (*err = std::string("key events: no UDP socket: ") + std::strerror(errno), false);
    // Connected, so each send names no address and an unreachable bridge
    // costs nothing but a refused send.
    if (connect(out_socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return (*err = "key events: cannot send to " + address + ": " + std::strerror(errno), false);
    return true;
}

size_t LiveFeed::Poll(double now) {
    size_t good = 0;
    // A sender faster than the panel would keep the drain going for ever;
    // the queue holds far fewer than this, so a poll still reaches the
    // newest datagram that was there when it began.
    for (size_t taken = 0; taken < kMaxPerPoll; ++taken) {
        const ssize_t n = recv(socket_, buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // drained (EAGAIN), or an error the next poll meets again
        }
        good += Take(buffer_.data(), size_t(n), now) ? 1 : 0;
    }
    return good;
}

bool LiveFeed::Take(const char* data, size_t size, double now) {
    // The lines, each ended by LF; a datagram without a final LF is itself
    // complete, so its last text is a line too.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\n') continue;
        if (i == size && start == size) break;
        std::string line(data + start, i - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLine)
            return (++counts_.too_long, Problem("a line of " + std::to_string(line.size()) + " bytes, over " + std::to_string(kMaxLine)), false);
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
        start = i + 1;
    }
    if (lines.empty()) return (++counts_.empty, Problem("empty datagram"), false);
    // Of the lines before the last only labels matter: older data lines are
    // overtaken by the last one, whatever their shape.
    for (size_t i = 0; i + 1 < lines.size(); ++i) TakeLine(lines[i], true);
    const uint64_t labels = counts_.labels;
    if (!TakeLine(lines.back(), false)) return false;
    if (counts_.labels != labels) return false;  // labels alone: no data yet
    ++counts_.good;
    any_ = true;
    last_good_ = now;
    return true;
}

// A label line updates the fields' positions; a data line, if it parses,
// the values. False when the line is malformed (counted).
bool LiveFeed::TakeLine(const std::string& line, bool labels_only) {
    std::vector<std::string> cells;
    SplitFields(line, &cells);
    std::vector<double> numbers(cells.size());
    size_t numeric = 0;
    for (size_t i = 0; i < cells.size(); ++i) numeric += ParseNumber(cells[i], &numbers[i]) ? 1 : 0;
    if (numeric == 0) {
        ++counts_.labels;
        if (!by_label_) return true;
        for (Field& f : fields_) {
            const auto it = std::find(cells.begin(), cells.end(), f.label);
            if (it == cells.end())
                return (--counts_.labels, ++counts_.wrong_count,
                        Problem("the label line has no field \"" + f.label + "\" that the mapping names"), false);
            f.position = size_t(it - cells.begin());
        }
        field_count_ = cells.size();
        return true;
    }
    if (labels_only) return true;
    if (field_count_ == 0)
        return (++counts_.wrong_count, Problem("data before any label line: the mapping names fields by label"), false);
    if (cells.size() != field_count_)
        return (++counts_.wrong_count,
                Problem(std::to_string(cells.size()) + " fields where " + std::to_string(field_count_) + " are expected"),
                false);
    for (size_t i = 0; i < cells.size(); ++i)
        if (!ParseNumber(cells[i], &numbers[i]))
            return (++counts_.not_number,
                    Problem("field " + std::to_string(i + 1) + ": \"" + cells[i].substr(0, 40) + "\" is not a finite number"),
                    false);
    for (size_t k = 0; k < fields_.size(); ++k) {
        const double v = numbers[fields_[k].position] * fields_[k].scale + fields_[k].offset;
        if (!std::isfinite(v))
            return (++counts_.not_number,
                    Problem("field " + std::to_string(fields_[k].position + 1) + ": too large once converted to raw"), false);
    }
    for (size_t k = 0; k < fields_.size(); ++k)
        values_[k] = numbers[fields_[k].position] * fields_[k].scale + fields_[k].offset;
    return true;
}

void LiveFeed::Problem(const std::string& what) {
    ++problems_;
    last_problem_ = what;
}

void LiveFeed::ValuesAt(double, std::vector<double>* values) const { *values = values_; }

void LiveFeed::KeyEventOut(double t, uint32_t id, uint32_t value) {
    if (out_socket_ < 0) return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%.6f,%u,%u\n", t, id, value);
    if (send(out_socket_, line, size_t(n), 0) == n) ++events_sent_;
}

}  // namespace panel
