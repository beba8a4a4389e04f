// Scenario files: reading them, and the values and events they give over time.
#include "source/scenario.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/quote.h"

namespace panel {

// Returns 0 for an empty track and clamps t to the first or last point. Otherwise it finds the two
// points around t and either holds the earlier one's value or blends the two linearly. For
// example, with points (0, 0) and (30, 140), t = 15 gives f = 0.5 and so 70.
double TrackValue(const std::vector<std::pair<double, double>>& points, bool hold, double t) {
    if (points.empty()) return 0;
    if (t <= points.front().first) return points.front().second;
    if (t >= points.back().first) return points.back().second;
    // upper_bound finds the first point whose time is greater than t. The clamps above keep t
    // strictly inside the track, so this is never begin() or end(), and it - 1 is always a real
    // point. When t falls exactly on a point's time, a is that point and f is 0.
    auto it = std::upper_bound(points.begin(), points.end(), t,
                               [](double v, const std::pair<double, double>& p) { return v < p.first; });
    const auto& b = *it;
    const auto& a = *(it - 1);
    // A held track keeps the value of the last point at or before t until the next point's time.
    if (hold) return a.second;
    // The keyframe checks in Read make times strictly increase, so the divisor is above 0 and f
    // runs from 0 up to, but not including, 1.
    const double f = (t - a.first) / (b.first - a.first);
    return a.second + (b.second - a.second) * f;
}

namespace {

constexpr double kMaxTime = 86400;  // a day: beyond it, a time is surely a slip

// Reads the number at the given position and keeps it within 0..kMaxTime. The comma expression
// sets *err and returns false in one statement, as the callers below also do.
bool Time(const JsonFile& f, const JsonPtr& at, double* t, std::string* err) {
    if (!f.Number(at, t, err)) return false;
    if (*t < 0 || *t > kMaxTime) return (*err = f.Error(at, "a time is from 0 to 86400 seconds"), false);
    return true;
}

// *out is set even when the lookup fails, so callers must check the return value before
// dereferencing it.
bool Variable(const JsonFile& f, const Dictionary& dict, const JsonPtr& at, const std::string& name,
              const VariableEntry** out, std::string* err) {
    *out = dict.Find(name);
    if (!*out) return (*err = f.Error(at, "no variable is named " + Quote(name) + " (panelhost vars lists them)"), false);
    return true;
}

}  // namespace

// Errors from reading or parsing the JSON come from f.Load itself. Here only std::bad_alloc is
// caught and turned into a message; any other exception passes to the caller.
std::unique_ptr<Scenario> Scenario::Load(const std::string& path, const Dictionary& dict, std::string* err) {
    JsonFile f;
    if (!f.Load(path, err)) return nullptr;
    try {
        return Read(f, dict, err);
    } catch (const std::bad_alloc&) {
        *err = path + ": out of memory reading it";
        return nullptr;
    }
}

// Fields are read in a fixed order: duration, variables, then the clicks, failures and reactions
// lists. The first error ends the read with null and *err set. "duration" is read with no
// contains() check, unlike the other fields.
std::unique_ptr<Scenario> Scenario::Read(const JsonFile& f, const Dictionary& dict, std::string* err) {
    const auto& root = f.root();
    if (!root.is_object()) return (*err = f.Error(JsonPtr(), "a scenario is a JSON object"), nullptr);
    // Any top-level key outside the five known ones is an error, so a misspelt field is reported
    // and not silently ignored.
    for (const auto& [key, value] : root.items())
        if (key != "duration" && key != "variables" && key != "clicks" && key != "failures" && key != "reactions")
            return (*err = f.Error((JsonPtr() / key), "unknown field"), nullptr);
    auto s = std::unique_ptr<Scenario>(new Scenario);
    if (!Time(f, JsonPtr("/duration"), &s->duration_, err)) return nullptr;
    if (root.contains("variables")) {
        const JsonPtr vars("/variables");
        if (!root["variables"].is_object()) return (*err = f.Error(vars, "must be an object of variables"), nullptr);
        for (const auto& [name, body] : root["variables"].items()) {
            const JsonPtr at = vars / name;
            const VariableEntry* v = nullptr;
            if (!Variable(f, dict, at, name, &v, err)) return nullptr;
            // JSON object keys differ, so this catches two different names that resolve to the
            // same variable token.
            if (std::find(s->tokens_.begin(), s->tokens_.end(), v->token) != s->tokens_.end())
                return (*err = f.Error(at, "variable " + v->name + " is given twice"), nullptr);
            Track track;
            // A body is either {"keys": ..., "hold": ...} or the keyframes or constant given
            // directly. An object without "keys" is taken whole as a value, so it can be a
            // {"UNIT": number} constant.
            JsonPtr keys = at;
            if (body.is_object() && body.contains("keys")) {
                keys = at / "keys";
                for (const auto& [k, _] : body.items())
                    if (k != "keys" && k != "hold") return (*err = f.Error(at / k, "unknown field"), nullptr);
                if (body.contains("hold")) {
                    if (!body["hold"].is_boolean()) return (*err = f.Error(at / "hold", "must be true or false"), nullptr);
                    track.hold = body["hold"].get<bool>();
                }
            }
            // root.at takes the whole JSON pointer, so this reaches either the body itself or its
            // "keys" member.
            const auto& k = root.at(keys);
            if (k.is_array()) {
                if (k.empty()) return (*err = f.Error(keys, "needs at least one [time, value] keyframe"), nullptr);
                for (size_t i = 0; i < k.size(); ++i) {
                    const JsonPtr kat = keys / i;
                    if (!k[i].is_array() || k[i].size() != 2)
                        return (*err = f.Error(kat, "a keyframe is [time, value]"), nullptr);
                    double t = 0, value = 0;
                    if (!Time(f, kat / 0, &t, err) || !dict.Value(*v, f, kat / 1, &value, err)) return nullptr;
                    // Keyframe times must strictly increase, which TrackValue relies on. An equal
                    // time gets its own message.
                    if (!track.points.empty() && t <= track.points.back().first)
                        return (*err = f.Error(kat / 0, t == track.points.back().first
                                                            ? "time " + std::to_string(t) + " is given twice"
                                                            : "keyframe times must increase"),
                                nullptr);
                    track.points.push_back({t, value});
                }
            } else {
                double value = 0;  // a constant
                if (!dict.Value(*v, f, keys, &value, err)) return nullptr;
                // One point at time 0 makes TrackValue return this value at every t.
                track.points.push_back({0, value});
            }
            // tokens_ and tracks_ grow together, so an index into one is valid for the other.
            // Reaction::track depends on this.
            s->tokens_.push_back(v->token);
            s->tracks_.push_back(track);
        }
    }
    // Each list is optional but must be an array of objects. Clicks and failures must have an "at"
    // time that does not go back; equal times pass, unlike keyframes. Reactions have no time, so
    // each gets t = 0. The first false from each stops the list.
    auto list = [&](const char* name, auto each) {
        if (!root.contains(name)) return true;
        const JsonPtr at = JsonPtr() / std::string(name);
        if (!root[name].is_array()) return (*err = f.Error(at, "must be a list"), false);
        // Time rejects negatives, so the first entry always passes the "times must not go back"
        // check.
        double last = 0;
        for (size_t i = 0; i < root[name].size(); ++i) {
            const JsonPtr e = at / i;
            if (!root.at(e).is_object()) return (*err = f.Error(e, "must be an object"), false);
            double t = 0;
            if (std::string(name) != "reactions") {
                if (!Time(f, e / "at", &t, err)) return false;
                if (t < last) return (*err = f.Error(e / "at", "times must not go back"), false);
                last = t;
            }
            if (!each(e, t)) return false;
        }
        return true;
    };
    // The && chain stops at the first list that fails, so *err holds only that list's error.
    const bool ok =
        list("clicks",
             [&](const JsonPtr& e, double t) {
                 SourceClick c;
                 long long x = 0, y = 0;
                 // x and y are limited to the 16-bit signed range before being narrowed to int.
                 if (!f.String(e / "gauge", &c.gauge, err) || !f.Int(e / "x", -32768, 32767, &x, err) ||
                     !f.Int(e / "y", -32768, 32767, &y, err))
                     return false;
                 c.time = t;
                 c.x = int(x);
                 c.y = int(y);
                 c.where = f.name() + ":" + std::to_string(f.LineOf(e)) + ": " + FieldName(e, f.root());
                 s->clicks_.push_back(c);
                 return true;
             }) &&
        list("failures",
             [&](const JsonPtr& e, double t) {
                 long long key = 0;
                 // The range 1..0xFFFFFFFF keeps the uint32_t cast below exact.
                 if (!f.Int(e / "key", 1, 0xFFFFFFFFll, &key, err)) return false;
                 bool on = true;
                 // A failure entry without "on" switches the failure on.
                 if (f.Has(e / "on")) {
                     if (!f.root().at(e / "on").is_boolean()) return (*err = f.Error(e / "on", "must be true or false"), false);
                     on = f.root().at(e / "on").get<bool>();
                 }
                 s->failures_.push_back({t, uint32_t(key), on});
                 return true;
             }) &&
        list("reactions", [&](const JsonPtr& e, double) {
            // The count is checked before each new reaction is added, so the 1025th reaction is
            // the first to be refused.
            if (s->reactions_.size() == kMaxReactions)
                return (*err = f.Error(e, "more than " + std::to_string(kMaxReactions) + " reactions, the most a scenario may hold"),
                        false);
            Reaction r;
            long long key = 0;
            std::string name;
            if (!f.Int(e / "on_key", 1, 0xFFFFFFFFll, &key, err) || !f.String(e / "ramp", &name, err)) return false;
            const VariableEntry* v = nullptr;
            if (!Variable(f, dict, e / "ramp", name, &v, err) || !dict.Value(*v, f, e / "to", &r.to, err) ||
                !f.Number(e / "over", &r.over, err))
                return false;
            if (r.over < 0 || r.over > kMaxTime) return (*err = f.Error(e / "over", "from 0 to 86400 seconds"), false);
            r.key = uint32_t(key);
            // Variables are all read before reactions, so a ramped variable with keyframes finds
            // its own track here. A second reaction on a variable that was not keyframed finds the
            // track the first one added.
            auto it = std::find(s->tokens_.begin(), s->tokens_.end(), v->token);
            if (it == s->tokens_.end()) {
                // Driven from the reaction alone: 0 until it starts.
                s->tokens_.push_back(v->token);
                // A single point (0, 0) with hold set gives 0 until the reaction starts.
                s->tracks_.push_back(Track{{{0, 0}}, true});
                // The iterator is taken again from end() because the push_back may have
                // reallocated tokens_.
                it = s->tokens_.end() - 1;
            }
            r.track = size_t(it - s->tokens_.begin());
            s->reactions_.push_back(r);
            return true;
        });
    if (!ok) return nullptr;
    return s;
}

// Starts from the track's keyframed value. Each reaction on this track that has started by t then
// replaces it, so among several started reactions the last in reactions_ wins. For example, with
// start_value 1, to 0 and over 4, one second after the start f = 0.25 and the value is 0.75. An
// over of 0 jumps straight to the target. Past over, f stays at 1 and the target holds.
double Scenario::Value(size_t i, double t) const {
    double v = TrackValue(tracks_[i].points, tracks_[i].hold, t);
    for (const Reaction& r : reactions_) {
        // A time earlier than the start still gives the keyframed value, so asking about the past
        // is not changed by a later start.
        if (r.track != i || r.start_time < 0 || t < r.start_time) continue;
        const double f = r.over > 0 ? std::min(1.0, (t - r.start_time) / r.over) : 1.0;
        v = r.start_value + (r.to - r.start_value) * f;
    }
    return v;
}

void Scenario::ValuesAt(double t, std::vector<double>* values) const {
    // Resizing makes values line up index for index with tokens_.
    values->resize(tokens_.size());
    for (size_t i = 0; i < tokens_.size(); ++i) (*values)[i] = Value(i, t);
}

// Starts every reaction bound to this key unless it is still ramping. A reaction whose ramp has
// ended can start again from the current value, which may be its own held target. With over = 0 a
// reaction is never running, so each event restarts it.
void Scenario::OnKeyEvent(double t, uint32_t id) {
    for (Reaction& r : reactions_) {
        if (r.key != id) continue;
        const bool running = r.start_time >= 0 && t < r.start_time + r.over;
        if (running) continue;
        // The value is taken before start_time changes so that Value sees the state before this
        // restart. If start_time were set first, the reaction would read its own old start_value.
        const double from = Value(r.track, t);
        r.start_time = t;
        r.start_value = from;
    }
}

}  // namespace panel
