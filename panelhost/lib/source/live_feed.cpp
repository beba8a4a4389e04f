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

#include "base/quote.h"
#include "source/csv.h"
#include "source/json_file.h"

namespace panel {
namespace {

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80; }

bool NoCaseIs(std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if ((s[i] | 0x20) != word[i]) return false;
    return true;
}

// A number as C's strtod would take it but not in decimal: nan, inf,
// infinity, hexadecimal.
bool OtherNumber(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    if (s.size() > 2 && s[0] == '0' && (s[1] | 0x20) == 'x') return true;
    return NoCaseIs(s, "nan") || NoCaseIs(s, "inf") || NoCaseIs(s, "infinity") || NoCaseIs(s.substr(0, 4), "nan(");
}

// A field of a label line: a name, which holds a letter and is no number.
bool LabelCell(std::string_view s) {
    return !s.empty() && std::any_of(s.begin(), s.end(), Letter) && !OtherNumber(s);
}

// A label as a label line would give it: no comma within, no space or tab
// at its ends, which the split drops.
bool PlainLabel(const std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return LabelCell(s) && s.find(',') == std::string::npos && !blank(s.front()) && !blank(s.back());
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
    auto feed = Load(mapping_path, stale_seconds, dict, err);
    if (!feed || !feed->Listen(listen, err)) return nullptr;
    return feed;
}

std::unique_ptr<LiveFeed> LiveFeed::Load(const std::string& mapping_path, double stale_seconds, const Dictionary& dict,
                                         std::string* err) {
    auto feed = std::unique_ptr<LiveFeed>(new LiveFeed);
    feed->stale_seconds_ = stale_seconds;
    JsonFile m;
    if (!m.Load(mapping_path, err)) return nullptr;
    if (!m.root().is_object()) return (*err = m.Error(JsonPtr(), "a mapping is a JSON object"), nullptr);
    for (const auto& [key, _] : m.root().items())
        if (key != "fields" && key != "columns" && key != "labels" && key != "constants" && key != "density")
            return (*err = m.Error(JsonPtr() / key, "unknown field"), nullptr);
    MappingExtras extras;
    if (!ReadMappingExtras(m, dict, &extras, err)) return nullptr;
    const JsonPtr labels("/labels");
    if (m.Has(labels)) {
        const nlohmann::json& list = m.root().at(labels);
        if (!list.is_array() || list.empty() || list.size() > 1000)
            return (*err = m.Error(labels, "must be a list of the feed's labels in order, 1 to 1000 of them"), nullptr);
        for (size_t i = 0; i < list.size(); ++i) {
            std::string label;
            if (!m.String(labels / i, &label, err)) return nullptr;
            if (!PlainLabel(label))
                return (*err = m.Error(labels / i, "a label holds a letter, no comma and no space at its ends, and is not a number"),
                        nullptr);
            if (std::find(feed->listed_.begin(), feed->listed_.end(), label) != feed->listed_.end())
                return (*err = m.Error(labels / i, Quote(label) + " is listed twice"), nullptr);
            feed->listed_.push_back(label);
        }
    }
    if (m.Has(JsonPtr("/fields"))) {
        long long n = 0;
        if (!m.Int(JsonPtr("/fields"), 1, 1000, &n, err)) return nullptr;
        feed->fixed_count_ = feed->field_count_ = size_t(n);
    }
    const JsonPtr cols("/columns");
    if (!m.root().contains("columns") || !m.root()["columns"].is_object() || m.root()["columns"].empty())
        return (*err = m.Error(cols, "must be an object mapping fields (1-based position or label) to variables"), nullptr);
    bool any_position = false;
    for (const auto& [name, body] : m.root()["columns"].items()) {
        const JsonPtr at = cols / name;
        Field f;
        size_t position = 0;
        const bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
            const long pos = name.size() > 4 ? 0 : std::strtol(name.c_str(), nullptr, 10);
            if (pos < 1 || pos > 1000) return (*err = m.Error(at, "a field position counts from 1 to 1000"), nullptr);
            if (feed->field_count_ && size_t(pos) > feed->field_count_)
                return (*err = m.Error(at, "position " + name + " is past \"fields\": " +
                                               std::to_string(feed->field_count_)),
                        nullptr);
            position = size_t(pos - 1);
            any_position = true;
        } else {
            if (!LabelCell(name))
                return (*err = m.Error(at, "a label holds a letter and is not a number, as a label line gives it"), nullptr);
            f.label = name;
            feed->by_label_ = true;
        }
        ColumnMap c;
        if (!ReadColumnMap(m, at, dict, extras.density, &c, err)) return nullptr;
        f.token = c.variable->token;
        f.scale = c.scale;
        f.offset = c.offset;
        for (const Field& other : feed->fields_)
            if (other.token == f.token)
                return (*err = m.Error(at / "variable", "variable " + c.variable->name + " is fed by two fields"), nullptr);
        if (const MappingConstant* k = extras.Find(f.token))
            return (*err = m.Error(k->at, "variable " + c.variable->name + " is fed by field " + Quote(name) +
                                              " and held by a constant"),
                    nullptr);
        if (!f.label.empty() && !feed->listed_.empty()) {
            const auto it = std::find(feed->listed_.begin(), feed->listed_.end(), f.label);
            if (it == feed->listed_.end())
                return (*err = m.Error(at, "the label " + Quote(name) + " is not in \"labels\""), nullptr);
            position = size_t(it - feed->listed_.begin());
        }
        feed->fields_.push_back(f);
        feed->tokens_.push_back(f.token);
        feed->positions_.push_back(position);
    }
    if (any_position && feed->by_label_)
        return (*err = m.Error(cols, "name fields all by position or all by label, not both"), nullptr);
    if (!feed->listed_.empty() && !feed->by_label_)
        return (*err = m.Error(labels, "labels go with fields named by label; these are named by position"), nullptr);
    if (!feed->listed_.empty() && feed->fixed_count_ && feed->fixed_count_ != feed->listed_.size())
        return (*err = m.Error(JsonPtr("/fields"), "is " + std::to_string(feed->fixed_count_) + " where \"labels\" lists " +
                                                       std::to_string(feed->listed_.size())),
                nullptr);
    if (!feed->by_label_ && !feed->field_count_)
        return (*err = m.Error(JsonPtr("/fields"), "missing: fields named by position need the count of fields a line has"),
                nullptr);
    // By label, the count comes with the listed labels, or else with the
    // first label line; "fields" then only checks it.
    if (feed->by_label_) feed->field_count_ = feed->listed_.size();
    const size_t n = feed->fields_.size();
    feed->data_tokens_ = feed->tokens_;
    feed->values_.assign(n, 0);
    for (const MappingConstant& k : extras.constants) {
        feed->tokens_.push_back(k.variable->token);
        feed->values_.push_back(k.raw);
    }
    feed->new_values_ = feed->values_;  // the constants stay at the end of both through every swap
    feed->new_positions_.assign(n, 0);
    for (std::string& notice : feed->notices_) notice.reserve(1024);
    feed->marker_quoted_.reserve(6 * kQuoteChars + 8);  // AppendQuoted's most
    feed->new_marker_quoted_.reserve(6 * kQuoteChars + 8);
    feed->cells_.reserve(kMaxLine + 1);  // a line of kMaxLine bytes has at most one more fields
    feed->last_problem_.reserve(1024);
    feed->buffer_.resize(65536);          // the largest UDP payload fits
    return feed;
}

bool LiveFeed::Listen(const std::string& listen, std::string* err) {
    sockaddr_in addr{};
    if (!MakeAddress(listen, &addr, err)) return false;
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return (*err = std::string("live feed: no UDP socket: ") + std::strerror(errno), false);
    // A burst between two updates waits in the socket's queue; a larger one
    // keeps more of it, though only the newest counts.
    const int size = 1 << 20;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return (*err = "live feed: cannot listen on " + listen + ": " + std::strerror(errno), false);
    socklen_t len = sizeof addr;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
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
    size_t good = 0, bytes = 0;
    const uint64_t lines_before = lines_;
    if (socket_ < 0) return 0;
    // A sender faster than the panel would keep the drain going for ever;
    // the bounds end it, and the next poll goes on from there.
    for (size_t taken = 0; taken < kMaxPerPoll && bytes < kMaxPollBytes && lines_ - lines_before < kMaxPollLines; ++taken) {
        const ssize_t n = recv(socket_, buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // drained (EAGAIN), or an error the next poll meets again
        }
        bytes += size_t(n);
        good += Take(buffer_.data(), size_t(n), now) ? 1 : 0;
    }
    return good;
}

// Splits the line into cells_ and tells its kind: data when a field is a
// decimal number, labels when every field is a name, other when neither.
LiveFeed::Line LiveFeed::Classify(std::string_view line) {
    SplitCells(line, &cells_);
    bool labels = true;
    for (std::string_view c : cells_) {
        double v = 0;
        if (ParseDecimal(c, &v) != Decimal::kNotDecimal) return Line::kData;
        labels = labels && LabelCell(c);
    }
    return labels ? Line::kLabels : Line::kOther;
}

bool LiveFeed::Mapped(std::string_view label) const {
    for (const Field& f : fields_)
        if (f.label == label) return true;
    return false;
}

// The next notice's text, emptied, the first time `once` is false; null
// after that, or when the notices are full.
std::string* LiveFeed::Notice(bool* once) {
    if (*once || notice_count_ == kMaxNotices) return nullptr;
    *once = true;
    std::string* n = &notices_[notice_count_++];
    n->clear();
    return n;
}

// The label line in cells_ as new positions of the fields: false (counted)
// when it lacks a label the mapping names or its count is not "fields".
// *marker: its first field is no mapped label, and so may be a marker that
// the data lines leave out.
bool LiveFeed::Labels(size_t* count, bool* marker) {
    size_t skip = 0;
    *marker = cells_.size() >= 2 && !Mapped(cells_[0]);
    new_marker_quoted_.clear();
    if (*marker) AppendQuoted(&new_marker_quoted_, cells_[0]);
    if (fixed_count_ && cells_.size() != fixed_count_) {
        if (!*marker || cells_.size() != fixed_count_ + 1) {
            last_problem_.clear();
            last_problem_ += "a label line of ";
            last_problem_ += std::to_string(cells_.size());
            last_problem_ += " labels where \"fields\" is ";
            last_problem_ += std::to_string(fixed_count_);
            return Reject(&counts_.bad_labels);
        }
        skip = 1;  // one more than "fields": the marker, known at once
    }
    for (size_t k = 0; k < fields_.size(); ++k) {
        const auto it = std::find(cells_.begin() + long(skip), cells_.end(), fields_[k].label);
        if (it == cells_.end()) {
            last_problem_.clear();
            last_problem_ += "the label line has no field ";
            AppendQuoted(&last_problem_, fields_[k].label);
            last_problem_ += " that the mapping names";
            return Reject(&counts_.bad_labels);
        }
        new_positions_[k] = size_t(it - cells_.begin()) - skip;
    }
    if (skip) {
        *marker = false;
        if (std::string* n = Notice(&marker_said_)) {
            AppendQuoted(n, cells_[0]);
            n->append(", the label line's first field, is no label of the mapping and \"fields\" counts one fewer: "
                      "taken as a marker and dropped");
        }
    }
    *count = cells_.size() - skip;
    return true;
}

// The label line in cells_ against the listed labels, which stay in force:
// a marker before them is dropped, and a difference said once.
void LiveFeed::CheckListed() {
    size_t skip = 0;
    if (cells_.size() == listed_.size() + 1 &&
        std::find(listed_.begin(), listed_.end(), cells_[0]) == listed_.end() &&
        std::equal(cells_.begin() + 1, cells_.end(), listed_.begin())) {
        if (std::string* n = Notice(&marker_said_)) {
            AppendQuoted(n, cells_[0]);
            n->append(", the label line's first field, is no listed label: taken as a marker and dropped");
        }
        return;
    }
    if (cells_.size() == listed_.size() && std::equal(cells_.begin(), cells_.end(), listed_.begin())) return;
    std::string* n = Notice(&differ_said_);
    if (!n) return;
    // Where they part, past a marker if the rest begins as listed.
    if (cells_.size() >= 2 && !listed_.empty() && cells_[1] == listed_[0] &&
        std::find(listed_.begin(), listed_.end(), cells_[0]) == listed_.end())
        skip = 1;
    const size_t got = cells_.size() - skip;
    size_t i = 0;
    while (i < got && i < listed_.size() && cells_[i + skip] == listed_[i]) ++i;
    n->append("the label line differs from the mapping's \"labels\", which stay in force: ");
    if (got != listed_.size()) {
        n->append(std::to_string(got));
        n->append(" labels where they list ");
        n->append(std::to_string(listed_.size()));
        if (i < got && i < listed_.size()) n->append("; ");
    }
    if (i < got && i < listed_.size()) {
        n->append("label ");
        n->append(std::to_string(i + 1));
        n->append(" is ");
        AppendQuoted(n, cells_[i + skip]);
        n->append(" where they have ");
        AppendQuoted(n, listed_[i]);
    }
}

// Counts a malformed datagram under its kind; last_problem_ says why.
bool LiveFeed::Reject(uint64_t* kind) {
    ++*kind;
    ++problems_;
    return false;
}

bool LiveFeed::Take(const char* data, size_t size, double now) {
    // The lines, each ended by LF (a CR before it dropped); a datagram
    // without a final LF is itself complete, so its last text is a line
    // too. The first pass checks their length and finds the last that is
    // not blank, and the last label line before it.
    const std::string_view text(data, size);
    std::string_view last, labels;
    for (size_t start = 0; start < size;) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = size;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lines_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLine) {
            last_problem_.clear();
            last_problem_ += "a line of ";
            last_problem_ += std::to_string(line.size());
            last_problem_ += " bytes, over ";
            last_problem_ += std::to_string(kMaxLine);
            return Reject(&counts_.too_long);
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (!last.empty() && Classify(last) == Line::kLabels) labels = last;
        last = line;
    }
    if (last.empty()) {
        last_problem_.assign("empty datagram");
        return Reject(&counts_.empty);
    }
    const Line kind = Classify(last);
    if (kind == Line::kOther) {
        for (size_t i = 0; i < cells_.size(); ++i) {
            if (!OtherNumber(cells_[i])) continue;
            last_problem_.clear();
            last_problem_ += "field ";
            last_problem_ += std::to_string(i + 1);
            last_problem_ += ": ";
            AppendQuoted(&last_problem_, cells_[i]);
            last_problem_ += " is not a decimal number";
            return Reject(&counts_.not_number);
        }
        last_problem_.assign("no numeric field; is the separator a comma?");
        return Reject(&counts_.no_number);
    }
    // The datagram's mapping: the positions its labels give, or those
    // already in force. Labels matter only where fields go by label; listed
    // labels stay in force, and a label line is only checked against them.
    bool relabelled = false;
    size_t count = field_count_;
    bool marker = marker_;
    if (by_label_ && (kind == Line::kLabels || !labels.empty())) {
        if (kind != Line::kLabels) Classify(labels);
        if (!listed_.empty()) {
            CheckListed();
        } else {
            if (!Labels(&count, &marker)) return false;
            relabelled = true;
        }
        if (kind != Line::kLabels) Classify(last);
    }
    if (kind == Line::kLabels) {
        if (relabelled) {
            positions_.swap(new_positions_);
            field_count_ = count;
            marker_ = marker;
            marker_quoted_.swap(new_marker_quoted_);
        }
        ++counts_.labels;
        return false;  // no data yet
    }
    if (count == 0) {
        last_problem_.assign("data before any label line: the mapping names fields by label (list them in its \"labels\")");
        return Reject(&counts_.no_labels);
    }
    // One field fewer than a label line that leads with no mapped label:
    // that first label was a marker.
    const size_t shift = marker && cells_.size() + 1 == count ? 1 : 0;
    if (cells_.size() + shift != count) {
        last_problem_.clear();
        last_problem_ += std::to_string(cells_.size());
        last_problem_ += " fields where ";
        last_problem_ += std::to_string(count);
        last_problem_ += " are expected";
        return Reject(&counts_.wrong_count);
    }
    const std::vector<size_t>& positions = relabelled ? new_positions_ : positions_;
    for (size_t i = 0; i < cells_.size(); ++i) {
        double v = 0;
        const Decimal d = ParseDecimal(cells_[i], &v);
        if (d == Decimal::kNumber) continue;
        last_problem_.clear();
        last_problem_ += "field ";
        last_problem_ += std::to_string(i + 1);
        last_problem_ += ": ";
        AppendQuoted(&last_problem_, cells_[i]);
        last_problem_ += d == Decimal::kOutOfRange ? " is too large for a double" : " is not a decimal number";
        return Reject(&counts_.not_number);
    }
    for (size_t k = 0; k < fields_.size(); ++k) {
        double v = 0;
        ParseDecimal(cells_[positions[k] - shift], &v);
        new_values_[k] = v * fields_[k].scale + fields_[k].offset;
        if (!std::isfinite(new_values_[k])) {
            last_problem_.clear();
            last_problem_ += "field ";
            last_problem_ += std::to_string(positions[k] - shift + 1);
            last_problem_ += ": too large once converted to raw";
            return Reject(&counts_.not_number);
        }
    }
    // Whole and good: the labels and the values together.
    if (relabelled) {
        positions_.swap(new_positions_);
        field_count_ = count;
        marker_ = marker;
        marker_quoted_.swap(new_marker_quoted_);
    }
    if (shift) {
        for (size_t& p : positions_) --p;
        --field_count_;
        marker_ = false;
        if (std::string* n = Notice(&marker_said_)) {
            n->append(marker_quoted_);
            n->append(", the label line's first field, is no label of the mapping and the data has one field fewer: "
                      "taken as a marker and dropped");
        }
    }
    values_.swap(new_values_);
    ++counts_.good;
    any_ = true;
    last_good_ = now;
    return true;
}

void LiveFeed::ValuesAt(double, std::vector<double>* values) const { *values = values_; }

void LiveFeed::KeyEventOut(double t, uint32_t id, uint32_t value) {
    if (out_socket_ < 0) return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%.6f,%u,%u\n", t, id, value);
    if (send(out_socket_, line, size_t(n), 0) == n) ++events_sent_;
}

}  // namespace panel
