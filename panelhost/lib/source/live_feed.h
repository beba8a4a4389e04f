// The live feed: a running simulator's CSV-over-UDP output as a data source.
// Each datagram holds lines of comma-separated decimal numbers (LF or CR LF
// ends); a mapping file names which field feeds which variable, by position
// (1-based) or by the label a first line of column labels gives it:
//
//   {"fields": 3,
//    "columns": {"1": {"variable": "airspeed", "unit": "knots"},
//                "alt_ft": {"variable": "altitude", "unit": "feet"}}}
//
// "fields" is the count every line must have; without it the label line
// sets it. The newest good datagram wins, and of its lines the last
// complete one counts. A malformed datagram (wrong field count, a field
// that is not a number, an over-long line, nothing in it) is counted and
// skipped. The feed goes stale when no good datagram has come for a set
// time; the caller's clock decides, so tests can drive it.
//
// Key events the gauges send go back out, when asked, as UDP lines
// "time,id,value".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/dictionary.h"
#include "source/source.h"

namespace panel {

struct LiveCounts {
    uint64_t good = 0;
    uint64_t wrong_count = 0, not_number = 0, too_long = 0, empty = 0;
    uint64_t labels = 0;  // label lines taken
    uint64_t bad() const { return wrong_count + not_number + too_long + empty; }
};

// "ADDR:PORT" (IPv4) to parts; err names the text.
bool ParseUdpAddress(const std::string& text, std::string* host, uint16_t* port, std::string* err);

class LiveFeed : public DataSource {
public:
    static constexpr size_t kMaxLine = 4096;
    static constexpr size_t kMaxPerPoll = 2048;  // datagrams taken by one Poll

    // Reads the mapping; listen is "ADDR:PORT", port 0 picks a free one.
    static std::unique_ptr<LiveFeed> Open(const std::string& mapping_path, const std::string& listen,
                                          double stale_seconds, const Dictionary& dict, std::string* err);
    ~LiveFeed() override;

    // Sends key events to "ADDR:PORT".
    bool SendEventsTo(const std::string& address, std::string* err);

    // Takes every datagram waiting on the socket; now is the feed's clock in
    // seconds. Returns how many were good.
    size_t Poll(double now);
    // One datagram, as Poll takes it.
    bool Take(const char* data, size_t size, double now);
    // No good datagram yet, or none for the stale time.
    bool stale(double now) const { return !any_ || now - last_good_ >= stale_seconds_; }

    const std::vector<uint32_t>& tokens() const override { return tokens_; }
    void ValuesAt(double t, std::vector<double>* values) const override;
    double duration() const override { return 0; }
    void KeyEventOut(double t, uint32_t id, uint32_t value) override;

    const LiveCounts& counts() const { return counts_; }
    // What was wrong with the last malformed datagram, and how many there
    // have been, so a host can say why without a line for each.
    const std::string& last_problem() const { return last_problem_; }
    uint64_t problems() const { return problems_; }
    uint16_t port() const { return port_; }
    uint64_t events_sent() const { return events_sent_; }

private:
    struct Field {
        std::string label;  // empty: by position
        size_t position = 0;  // 0-based, resolved
        uint32_t token = 0;
        double scale = 1, offset = 0;
    };
    bool TakeLine(const std::string& line, bool labels_only);
    void Problem(const std::string& what);

    std::vector<Field> fields_;
    std::vector<uint32_t> tokens_;
    std::vector<double> values_;
    size_t field_count_ = 0;  // 0: not yet known (labels not seen)
    bool by_label_ = false;
    double stale_seconds_ = 2;
    double last_good_ = 0;
    bool any_ = false;
    int socket_ = -1, out_socket_ = -1;
    uint16_t port_ = 0;
    LiveCounts counts_;
    uint64_t events_sent_ = 0;
    uint64_t problems_ = 0;
    std::string last_problem_;
    std::vector<char> buffer_;
};

}  // namespace panel
