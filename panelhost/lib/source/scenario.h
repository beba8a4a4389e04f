// Scenario files: a scripted flight. A timeline of keyframes per variable
// (linear between keyframes, or held), clicks at given times on given
// gauges, failures switched on and off, and reactions to key events (on
// key 66006, ramp propeller_eng1 to 0 over 4 s).
//
//   {"duration": 120,
//    "variables": {"airspeed": {"keys": [[0, 0], [30, {"knots": 140}]]},
//                  "engine_speed_scale_eng1": 65535,
//                  "propeller_eng1": {"keys": [[0, 0], [5, 1]], "hold": true}},
//    "clicks": [{"at": 40, "gauge": "Switchbb", "x": 170, "y": 100}],
//    "failures": [{"at": 70, "key": 21, "on": true}],
//    "reactions": [{"on_key": 66006, "ramp": "propeller_eng1", "to": 0, "over": 4}]}
//
// Values are raw numbers or {"UNIT": number} in a unit of the dictionary.
// A reaction starts when its key event comes and it is not already running:
// from the variable's value then, straight to its target over the time
// given, which it then holds; it overrides the variable's keyframes from
// then on.
#pragma once

#include <memory>

#include "source/dictionary.h"
#include "source/source.h"

namespace panel {

class Scenario : public DataSource {
public:
    // Each reaction is looked at for every variable at every update.
    static constexpr size_t kMaxReactions = 1024;

    // Errors name the file, the line and the field.
    static std::unique_ptr<Scenario> Load(const std::string& path, const Dictionary& dict, std::string* err);

    const std::vector<uint32_t>& tokens() const override { return tokens_; }
    void ValuesAt(double t, std::vector<double>* values) const override;
    double duration() const override { return duration_; }
    const std::vector<SourceClick>& clicks() const override { return clicks_; }
    const std::vector<SourceFailure>& failures() const override { return failures_; }
    void OnKeyEvent(double t, uint32_t id) override;

private:
    static std::unique_ptr<Scenario> Read(const JsonFile& f, const Dictionary& dict, std::string* err);

    struct Track {
        std::vector<std::pair<double, double>> points;
        bool hold = false;
    };
    struct Reaction {
        uint32_t key = 0;
        size_t track = 0;  // index in tokens_
        double to = 0, over = 0;
        // Running from start_time with start_value; start_time < 0: not yet.
        double start_time = -1, start_value = 0;
    };
    double Value(size_t i, double t) const;

    double duration_ = 0;
    std::vector<uint32_t> tokens_;
    std::vector<Track> tracks_;
    std::vector<SourceClick> clicks_;
    std::vector<SourceFailure> failures_;
    std::vector<Reaction> reactions_;
};

}  // namespace panel
