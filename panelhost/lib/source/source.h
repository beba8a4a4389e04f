// The data-source interface: whatever drives a panel over time (a scenario,
// a recorded flight) gives the raw value of each variable it drives at any
// time, and the clicks and failure switches it holds; the panel reads values
// by token from whichever source is active, and tells it the key events the
// gauges send, to which a scenario may react.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panel {

struct SourceClick {
    double time = 0;
    std::string gauge;
    int x = 0, y = 0;   // gauge pixels
    std::string where;  // "file:line" of its entry, for errors
};

struct SourceFailure {
    double time = 0;
    uint32_t key = 0;
    bool on = true;
};

class DataSource {
public:
    virtual ~DataSource() = default;
    // The tokens the source drives, in a fixed order.
    virtual const std::vector<uint32_t>& tokens() const = 0;
    // Of tokens(), those the source's data moves (not its constants), so
    // that a host can name the gauges that read none of them and so stay
    // at rest; null where the source is written for its panel (a scenario).
    virtual const std::vector<uint32_t>* data_tokens() const { return nullptr; }
    // Raw values of tokens() at time t (seconds), in that order.
    virtual void ValuesAt(double t, std::vector<double>* values) const = 0;
    // Time of the source's last data, seconds.
    virtual double duration() const = 0;
    virtual const std::vector<SourceClick>& clicks() const { return no_clicks_; }        // by time
    virtual const std::vector<SourceFailure>& failures() const { return no_failures_; }  // by time
    // A key event a gauge sent at time t.
    virtual void OnKeyEvent(double /*t*/, uint32_t /*id*/) {}
    // The same with the event's value, for sources that pass it on.
    virtual void KeyEventOut(double t, uint32_t id, uint32_t /*value*/) { OnKeyEvent(t, id); }

private:
    std::vector<SourceClick> no_clicks_;
    std::vector<SourceFailure> no_failures_;
};

// Time t on a piecewise-linear (or held) track of (time, value) points with
// strictly increasing times: before the first point its value, after the
// last the last.
double TrackValue(const std::vector<std::pair<double, double>>& points, bool hold, double t);

}  // namespace panel
