// The live feed: a running simulator's CSV-over-UDP output as a data source.
// Each datagram holds lines of comma-separated decimal numbers (LF or CR LF
// ends); a mapping file names which field feeds which variable, by position
// (1-based) or by the label a first line of column labels gives it:
//
//   {"fields": 3,
//    "columns": {"1": {"variable": "airspeed", "unit": "knots"},
//                "2": {"variable": "altitude", "unit": "feet"}}}
//
// "fields" is the count every line must have; without it the label line
// sets it. A label line is one with no decimal field, each of its fields a
// name (holding a letter, and no number in another spelling such as nan or
// 0x10). Spaces around a field, labels and numbers alike, are dropped, so
// values padded to a fixed width are taken.
//
// Simulators send their label line once, as the output opens, so a feed
// started later sees none: the mapping may list the labels in order,
//
//   {"labels": ["Time", "ias", "oat"], "columns": {"ias": ...}}
//
// which then stay in force; a label line that comes is checked against
// them and a difference said once (notices()). Some flight models lead
// their label line with a marker that is no column ("<LABELS>,Time,..."):
// a first label that is not a label of the mapping, where the data lines
// have one field fewer than the label line, is taken as such a marker and
// dropped, and said once.
//
// "constants" hold variables that no field carries at one value, raw or
// {"UNIT": value} (the tachometers' scale factor, tank capacities), and
// "density" is the fuel's pounds per US gallon for values in pounds.
//
// The newest good datagram wins, and of its lines the last counts; of the
// lines before the last only the last label line matters, older lines
// being overtaken. A datagram is applied whole or not at all: its labels
// and its data together, only when both are good. Each datagram is counted
// once: good, labels alone (taken, but no data yet), or malformed under
// one kind (wrong field count, data before any label line where fields go
// by label, a field not a decimal number, no numeric field at all, a label
// line that lacks a mapped label, an over-long line, nothing in it), with
// what was wrong kept for the host to say. The feed
// goes stale when no good datagram has come for a set time; the caller's
// clock decides, so tests can drive it.
//
// Key events the gauges send go back out, when asked, as UDP lines
// "time,id,value".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/dictionary.h"
#include "source/source.h"

namespace panel {

struct LiveCounts {
    uint64_t good = 0;
    uint64_t labels = 0;  // datagrams of labels alone
    uint64_t wrong_count = 0, no_labels = 0, not_number = 0, no_number = 0, bad_labels = 0, too_long = 0, empty = 0;
    uint64_t bad() const { return wrong_count + no_labels + not_number + no_number + bad_labels + too_long + empty; }
    uint64_t taken() const { return good + labels + bad(); }
};

// "ADDR:PORT" (IPv4) to parts; err names the text.
bool ParseUdpAddress(const std::string& text, std::string* host, uint16_t* port, std::string* err);

class LiveFeed : public DataSource {
public:
    static constexpr size_t kMaxLine = 4096;
    // What one Poll takes at most: so many datagrams, or until so many
    // bytes or lines are taken, whichever comes first. A flood of large
    // datagrams then costs a frame a bounded time; what it leaves waits in
    // the socket's queue for the next.
    static constexpr size_t kMaxPerPoll = 2048;
    static constexpr size_t kMaxPollBytes = size_t(256) << 10;
    static constexpr size_t kMaxPollLines = 16384;

    // Reads the mapping; listen is "ADDR:PORT", port 0 picks a free one.
    static std::unique_ptr<LiveFeed> Open(const std::string& mapping_path, const std::string& listen,
                                          double stale_seconds, const Dictionary& dict, std::string* err);
    // The mapping alone, listening nowhere: datagrams come through Take.
    static std::unique_ptr<LiveFeed> Load(const std::string& mapping_path, double stale_seconds, const Dictionary& dict,
                                          std::string* err);
    ~LiveFeed() override;

    // Sends key events to "ADDR:PORT".
    bool SendEventsTo(const std::string& address, std::string* err);

    // Takes the datagrams waiting on the socket, within the bounds above;
    // now is the feed's clock in seconds. Returns how many were good.
    size_t Poll(double now);
    // One datagram, as Poll takes it; allocates nothing.
    bool Take(const char* data, size_t size, double now);
    // Lines taken so far, blank ones too.
    uint64_t lines() const { return lines_; }
    // No good datagram yet, or none for the stale time.
    bool stale(double now) const { return !any_ || now - last_good_ >= stale_seconds_; }

    const std::vector<uint32_t>& tokens() const override { return tokens_; }
    const std::vector<uint32_t>* data_tokens() const override { return &data_tokens_; }
    void ValuesAt(double t, std::vector<double>* values) const override;
    double duration() const override { return 0; }
    void KeyEventOut(double t, uint32_t id, uint32_t value) override;

    const LiveCounts& counts() const { return counts_; }
    // What was wrong with the last malformed datagram, and how many there
    // have been, so a host can say why without a line for each.
    const std::string& last_problem() const { return last_problem_; }
    uint64_t problems() const { return problems_; }
    // Things said once about datagrams that were taken (a marker dropped
    // from the label line, a label line that differs from the listed
    // labels), oldest first; at most kMaxNotices.
    static constexpr size_t kMaxNotices = 4;
    size_t notices() const { return notice_count_; }
    const std::string& notice(size_t i) const { return notices_[i]; }
    uint16_t port() const { return port_; }
    uint64_t events_sent() const { return events_sent_; }

private:
    struct Field {
        std::string label;  // empty: by position
        uint32_t token = 0;
        double scale = 1, offset = 0;
    };
    enum class Line { kData, kLabels, kOther };
    bool Listen(const std::string& listen, std::string* err);
    Line Classify(std::string_view line);
    bool Labels(size_t* count, bool* marker);
    void CheckListed();
    bool Mapped(std::string_view label) const;
    std::string* Notice(bool* once);
    bool Reject(uint64_t* kind);

    std::vector<Field> fields_;
    std::vector<uint32_t> tokens_;       // the fields', then the constants'
    std::vector<uint32_t> data_tokens_;  // the fields'
    std::vector<size_t> positions_;      // per field, 0-based
    std::vector<double> values_;         // per field, raw; then the constants
    size_t field_count_ = 0;             // 0: not yet known (labels not seen)
    size_t fixed_count_ = 0;             // "fields" of the mapping; 0: none
    bool by_label_ = false;
    std::vector<std::string> listed_;    // "labels" of the mapping; empty: none
    // The label line in force leads with a field that is no mapped label:
    // a marker, if the data has one field fewer.
    bool marker_ = false;
    std::string marker_quoted_, new_marker_quoted_;  // that first field, quoted
    bool marker_said_ = false, differ_said_ = false;
    std::string notices_[kMaxNotices];
    size_t notice_count_ = 0;
    // A datagram's mapping and values until it is known good, and its
    // cells: sized once, so that taking one allocates nothing.
    std::vector<size_t> new_positions_;
    std::vector<double> new_values_;
    std::vector<std::string_view> cells_;
    double stale_seconds_ = 2;
    double last_good_ = 0;
    bool any_ = false;
    int socket_ = -1, out_socket_ = -1;
    uint16_t port_ = 0;
    LiveCounts counts_;
    uint64_t lines_ = 0;
    uint64_t events_sent_ = 0;
    uint64_t problems_ = 0;
    std::string last_problem_;
    std::vector<char> buffer_;
};

}  // namespace panel
