// The module lint: one child process per gauge, so that a routine that
// crashes or never returns takes down only the child; the parent reads the
// child's findings from a pipe, or, when it died, what the crash handler
// left in memory shared with it, and starts a new child after the case that
// crashed.
#include "lint/lint.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "host_limits.h"
#include "call/crash_report.h"
#include "call/module_call.h"
#include "panel/panel.h"

namespace panel {
namespace {

// Service ids of the callback rounds besides the pre-update id 6.
constexpr int32_t kServiceIds[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, -1, INT32_MAX, INT32_MIN};

// Written by the child as it goes and by its crash handler; read by the
// parent once the child has ended.
struct Shared {
    // Index of the case running, counted over tokens × LintValues(). RunChild sets it to -1 before
    // each fork. ChildRun sets it to the case count once every case has run.
    int case_index;  // -1 before the first case
    // Token and value of that case; they mean something only while case_index >= 0, which is the
    // check CrashOf makes before reporting them.
    uint32_t token;
    double value;
    // The step being done, NUL-terminated; CopyText cuts longer text to 127 bytes.
    char step[128];
    int signal;  // 0 while no crash
    // The module routine in progress at the crash. It stays null when no module call was open, and
    // CrashOf then leaves routine and kind out.
    const void* routine;
    char routine_text[256];  // its name, or its offset in the module
    RoutineKind kind;
    char which[48];
    // The crash message from FormatCrash; CrashOf strips its trailing newlines.
    char line[1024];
};
// Points into the anonymous MAP_SHARED mapping made by LintModule. A forked child inherits it, so
// what the child writes is seen by the parent after the child ends. It is null outside LintModule.
Shared* shared = nullptr;

// Copies at most size - 1 bytes and always terminates; a null source gives an empty string.
// Example: size 4 and "abcdef" give "abc". It touches only the two buffers, which lets the crash
// handler use it.
void CopyText(char* to, size_t size, const char* from) {
    size_t i = 0;
    for (; from && from[i] && i + 1 < size; ++i) to[i] = from[i];
    to[i] = 0;
}

// Safe in a signal handler: copies and FormatCrash only.
void OnChildCrash(int signal, const ModuleCall* call) {
    // The signal is stored before the null check, so a crash outside any module call still records
    // it.
    shared->signal = signal;
    if (!call) return;
    shared->routine = call->routine;
    FormatRoutine(call->routine, shared->routine_text, sizeof shared->routine_text);
    shared->kind = call->kind;
    CopyText(shared->which, sizeof shared->which, call->which);
    FormatCrash(signal, *call, call_track.host_depth > 0, shared->line, sizeof shared->line);
}

// Records the timeout as a crash, then restores the default action and raises the signal again.
// The child therefore dies by SIGALRM, which the parent reads through WTERMSIG and CrashOf reports
// as "timeout".
void OnAlarm(int signal) {
    OnChildCrash(signal, call_track.call);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(signal, &dfl, nullptr);
    raise(signal);
}

// Kept in shared memory so that the step survives a crash and the parent can name it.
void Step(const std::string& what) { CopyText(shared->step, sizeof shared->step, what.c_str()); }

// Module and 610-style gauge routines are named by their which text; every other kind is named by
// its kind name.
std::string KindText(RoutineKind kind, const std::string& which) {
    return kind == RoutineKind::kModule || kind == RoutineKind::kGauge610 ? which : RoutineKindName(kind);
}

// Times every module call and counts the allocations made inside it.
class Meter : public CallObserver {
public:
    struct Stats {
        RoutineKind kind;
        std::string which;
        uint64_t calls = 0;
        double total_ns = 0, max_ns = 0;
        uint64_t allocations = 0;
    };

    // Records the start time and allocation count on a fixed 16-deep stack. Deeper calls only
    // raise depth_, so each Leave still pairs with its own Enter.
    void Enter(const ModuleCall&) override {
        if (depth_ < kDepth) stack_[depth_] = {std::chrono::steady_clock::now(), call_track.allocations};
        ++depth_;
    }
    void Leave(const ModuleCall& call) override {
        const auto end = std::chrono::steady_clock::now();
        // Calls nested deeper than kDepth have no record and are not measured. The decrement still
        // happens, so the calls outside them stay paired.
        if (--depth_ >= kDepth) return;
        // The bookkeeping below is the lint's own, not the module's.
        HostServiceMark host;
        const Open& o = stack_[depth_];
        // Keyed by routine address and kind, so one routine called in two roles is counted
        // separately.
        Stats& s = stats_[{call.routine, int(call.kind)}];
        s.kind = call.kind;
        if (s.which.empty()) s.which = call.which;
        const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(end - o.start).count());
        ++s.calls;
        s.total_ns += ns;
        s.max_ns = std::max(s.max_ns, ns);
        // The allocation counter is one shared count, so this figure includes allocations made by
        // calls nested inside this one.
        s.allocations += call_track.allocations - o.allocations;
    }
    const std::map<std::pair<const void*, int>, Stats>& stats() const { return stats_; }

private:
    struct Open {
        std::chrono::steady_clock::time_point start;
        uint64_t allocations;
    };
    static constexpr int kDepth = 16;
    Open stack_[kDepth];
    int depth_ = 0;
    std::map<std::pair<const void*, int>, Stats> stats_;
};

// What one gauge's run found; merged into JSON at the end.
struct Findings {
    struct Reading {
        std::string element, routine;
        uint64_t not_finite = 0, beyond = 0;
        Json first_not_finite, first_beyond;
        double low = 0, high = 0;
        bool ranged = false;
    };
    std::map<std::string, Reading> readings;  // by element and axis
    struct Key {
        uint64_t count = 0;
        Json first;
    };
    std::map<std::pair<uint32_t, uint32_t>, Key> keys;  // by id and value
    // The case running. in_case is false during the first exercise, so examples from it carry no
    // token or value.
    uint32_t token = 0;
    double value = 0;
    bool in_case = false;
};

Json Example(const Findings& f, double reading) {
    Json j = Json::object();
    if (f.in_case) {
        j["token"] = f.token;
        j["value"] = Number(f.value);
    }
    j["step"] = shared->step;
    j["reading"] = Number(reading);
    return j;
}

void CheckReading(Findings& f, const std::string& key, const std::string& element, const void* routine,
                  double reading, bool ranged, double low, double high) {
    if (!routine) return;  // the simulator's own value, shown as it is
    Findings::Reading& r = f.readings[key];
    // The first reading under a key fixes its element, routine and range; later readings only add
    // to the counts.
    if (r.element.empty()) {
        r.element = element;
        r.routine = DescribeRoutine(routine);
        r.ranged = ranged;
        r.low = low;
        r.high = high;
    }
    // The finite check comes first, so a NaN or infinity is counted only as not finite and never
    // also as beyond the range.
    if (!std::isfinite(reading)) {
        if (r.not_finite++ == 0) r.first_not_finite = Example(f, reading);
    } else if (ranged && (reading < low || reading > high)) {
        if (r.beyond++ == 0) r.first_beyond = Example(f, reading);
    }
}

void CheckReadings(Findings& f, const PlacedGauge& g) {
    for (size_t i = 0; i < g.elements.size(); ++i) {
        ELEMENT_HEADER* e = g.elements[i]->element;
        const std::string name = "element " + std::to_string(i + 1) + " (" + ElementKindName(e->element_type) + ")";
        const std::string key = std::to_string(i + 1);
        switch (e->element_type) {
            case ELEMENT_TYPE_NEEDLE: {
                auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(e);
                // The needle's range runs from the smallest to the largest nonlinearity value.
                // Example: values 0, 50 and 200 give [0, 200].
                double low = HUGE_VAL, high = -HUGE_VAL;
                for (uint32_t k = 0; k < n->nonlinearity_count; ++k) {
                    low = std::min(low, n->nonlinearity[k].value);
                    high = std::max(high, n->nonlinearity[k].value);
                }
                CheckReading(f, key, name, reinterpret_cast<const void*>(n->callback.of_element), n->reading, true, low,
                             high);
                break;
            }
            case ELEMENT_TYPE_SLIDER: {
                auto* s = reinterpret_cast<ELEMENT_SLIDER*>(e);
                // Sliders and icons declare no range, so only non-finite readings count for them.
                CheckReading(f, key + "x", name + " x", reinterpret_cast<const void*>(s->x.callback.of_element),
                             s->x.reading, false, 0, 0);
                CheckReading(f, key + "y", name + " y", reinterpret_cast<const void*>(s->y.callback.of_element),
                             s->y.reading, false, 0, 0);
                break;
            }
            case ELEMENT_TYPE_ICON: {
                auto* ic = reinterpret_cast<ELEMENT_ICON*>(e);
                CheckReading(f, key, name, reinterpret_cast<const void*>(ic->callback.of_element), ic->reading, false, 0,
                             0);
                break;
            }
            case ELEMENT_TYPE_MOVING_IMAGE: {
                auto* m = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(e);
                CheckReading(f, key + "x", name + " x", reinterpret_cast<const void*>(m->x.callback.of_element),
                             m->x.reading, true, m->x.min, m->x.max);
                CheckReading(f, key + "y", name + " y", reinterpret_cast<const void*>(m->y.callback.of_element),
                             m->y.reading, true, m->y.min, m->y.max);
                break;
            }
            default:
                break;
        }
    }
}

void CheckKeys(Findings& f, Panel& p) {
    for (const KeyEvent& k : p.key_events()) {
        // A key event with value 0 is not a finding. Any other value is tallied under its id and
        // value pair.
        if (k.value == 0) continue;
        Findings::Key& r = f.keys[{k.id, k.value}];
        if (r.count++ == 0) {
            r.first = Json::object();
            if (f.in_case) {
                r.first["token"] = f.token;
                r.first["value"] = Number(f.value);
            }
            r.first["step"] = shared->step;
        }
    }
    // Cleared after each step so that every event is counted once.
    p.ClearKeyEvents();
}

// Updates, callback rounds with every other service id, a click in each
// child area, updates again; findings checked after each step.
void Exercise(Panel& p, PlacedGauge& g, const LintOptions& o, Findings& f) {
    // Runs updates_per_step updates and checks readings after each one. Key events are checked
    // once, at the end.
    auto updates = [&] {
        Step("updates");
        for (int i = 0; i < o.updates_per_step; ++i) {
            p.Update();
            CheckReadings(f, g);
        }
        CheckKeys(f, p);
    };
    updates();
    for (int32_t id : kServiceIds) {
        Step("callback round with service id " + std::to_string(id));
        p.ServiceRound(id);
        CheckKeys(f, p);
    }
    // Entry 0 is skipped. The walk stops at the first entry that is not a child area, or at
    // kMaxListEntries.
    for (int i = 1; g.mouse && i < int(kMaxListEntries); ++i) {
        const MOUSERECT& m = g.mouse[i];
        if (m.kind != MOUSE_KIND_CHILD) break;
        // The centre is worked out in int64 so that x plus half the width cannot overflow.
        // Example: x 10 and width 21 give 20. A centre off the canvas is skipped.
        const int64_t x = int64_t(m.box.x) + m.box.width / 2, y = int64_t(m.box.y) + m.box.height / 2;
        if (x < 0 || y < 0 || x >= g.canvas.width || y >= g.canvas.height) continue;
        Step("click in area " + std::to_string(i) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")" +
             (m.routine ? ", " + DescribeRoutine(reinterpret_cast<const void*>(m.routine)) : ""));
        p.Click(&g, int(x), int(y));
        CheckKeys(f, p);
        // A click can take the gauge off the panel; nothing more is exercised after that.
        if (!p.OnPanel(&g)) return;
    }
    updates();
}

Json ChildRun(const std::string& path, const std::string& gauge, int start_case, const LintOptions& o) {
    Panel p;
    std::string err;
    Module* m = p.LoadModule(path, &err);
    PlacedGauge* g = m ? p.Place(m, gauge, &err) : nullptr;
    if (!g) return {{"error", err}};
    Meter meter;
    call_observer = &meter;
    Findings f;
    // The tokens the gauge reads, found by running it.
    p.TraceVariables(true);
    Exercise(p, *g, o, f);
    std::set<uint32_t> read;
    for (const VariableRead& r : p.variable_reads()) read.insert(r.token);
    p.TraceVariables(false);
    // Drawn from a std::set, so the list is sorted and free of duplicates. Given the same reads,
    // case c names the same token and value in every child, which is what lets a restarted child
    // resume by index.
    const std::vector<uint32_t> tokens(read.begin(), read.end());
    const std::vector<double>& values = LintValues();
    // Example: 3 tokens × 9 values give 27 cases. Case 10 takes tokens[10 / 9 = 1] and values[10 %
    // 9 = 1], which is +infinity.
    const int cases = int(tokens.size() * values.size());
    for (int c = start_case; c < cases; ++c) {
        f.token = tokens[size_t(c) / values.size()];
        f.value = values[size_t(c) % values.size()];
        f.in_case = true;
        // Written before the case runs, so a crash during it leaves this case in shared memory.
        shared->case_index = c;
        shared->token = f.token;
        shared->value = f.value;
        double before = 0;
        const bool known = p.variables().Get(f.token, &before);
        p.variables().Set(f.token, f.value);
        Exercise(p, *g, o, f);
        // Puts back the old value, or 0 for a token that had none, so one case's value does not
        // carry into the next.
        p.variables().Set(f.token, known ? before : 0);
    }
    // This marks every case as done. A restart after a crash during removal begins at cases + 1
    // and so runs no case again.
    shared->case_index = cases;
    Step("removing the gauge");
    p.Remove(g);
    call_observer = nullptr;

    Json out = {{"tokens_read", tokens}, {"cases", cases}};
    Json readings = Json::array(), keys = Json::array(), allocations = Json::array(), routines = Json::array();
    for (auto& [key, r] : f.readings) {
        // Only elements with at least one finding are reported.
        if (!r.not_finite && !r.beyond) continue;
        Json j = {{"element", r.element}, {"routine", r.routine}};
        if (r.not_finite) j["not_finite"] = {{"count", r.not_finite}, {"first", r.first_not_finite}};
        if (r.beyond) j["beyond_range"] = {{"count", r.beyond}, {"range", {Number(r.low), Number(r.high)}}, {"first", r.first_beyond}};
        readings.push_back(j);
    }
    for (auto& [key, k] : f.keys) keys.push_back({{"id", key.first}, {"value", key.second}, {"count", k.count}, {"first", k.first}});
    for (auto& [key, s] : meter.stats()) {
        const std::string name = DescribeRoutine(key.first), kind = KindText(s.kind, s.which);
        if (s.allocations) allocations.push_back({{"routine", name}, {"kind", kind}, {"count", s.allocations}});
        // Every routine called is listed. An entry exists only after Leave has counted a call, so
        // s.calls is at least 1.
        routines.push_back({{"routine", name},
                            {"kind", kind},
                            {"calls", s.calls},
                            {"mean_us", s.total_ns / double(s.calls) / 1000.0},
                            {"max_us", s.max_ns / 1000.0}});
    }
    out["readings"] = readings;
    out["key_events"] = keys;
    out["allocations"] = allocations;
    out["routines"] = routines;
    return out;
}

// The module's gauges as the host reads them, or why it cannot be loaded.
Json ListGauges(const std::string& path) {
    Panel p;
    std::string err;
    Module* m = p.LoadModule(path, &err);
    if (!m) return {{"error", err}};
    Json gauges = Json::array();
    for (const GaugeEntry& e : m->gauges()) {
        Json g = {{"name", e.name}, {"ok", e.ok}};
        if (!e.ok) g["error"] = e.error;
        gauges.push_back(g);
    }
    return {{"gauges", gauges}};
}

using ChildBody = std::function<Json()>;

[[noreturn]] void Child(const ChildBody& body, const LintOptions& o, int fd) {
    InstallCrashHandler(-1, OnChildCrash);
    struct sigaction sa = {};
    sa.sa_handler = OnAlarm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    // A single alarm bounds the whole child, from loading to its last case, not each call.
    alarm(unsigned(o.timeout_seconds));
    const std::string text = body().dump();
    for (size_t done = 0; done < text.size();) {
        const ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w <= 0) _exit(3);
        done += size_t(w);
    }
    // _exit skips atexit handlers and the stdio buffers copied from the parent.
    _exit(0);
}

// Runs body in a child process: its JSON, or false with `status` set when
// the child did not end normally (-1 when none could be started).
bool RunChild(const ChildBody& body, const LintOptions& o, Json* out, int* status, std::string* err) {
    int fds[2];
    // A status of -1 tells the caller that no child was started.
    if (pipe(fds) != 0) return (*err = std::string("pipe: ") + std::strerror(errno), *status = -1, false);
    // Cleared for each child. case_index -1 lets a crash before the first case be recognised.
    std::memset(shared, 0, sizeof *shared);
    shared->case_index = -1;
    // Flushed before fork so that pending output is not written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return (*err = std::string("fork: ") + std::strerror(errno), *status = -1, false);
    }
    if (pid == 0) {
        close(fds[0]);
        Child(body, o, fds[1]);
    }
    // With its write end closed, the parent's read returns 0 once the child, the only writer left,
    // has ended.
    close(fds[1]);
    std::string text;
    char buf[4096];
    // Reads to end of file and retries after EINTR. Any other error stops reading, and the exit
    // status then decides the outcome.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, size_t(n));
    }
    close(fds[0]);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
    // On a signal or a nonzero exit, *err is left untouched; the caller tells the two apart from
    // *status.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return false;
    *out = Json::parse(text, nullptr, false);
    if (out->is_discarded()) return (*err = "the child's report could not be read", false);
    return true;
}

// What the crash handler of a child killed by `sig` left in shared memory.
Json CrashOf(int sig, const LintOptions& o) {
    const std::string name = SignalName(sig);
    // SIGALRM is named "timeout". When SignalName gives only the generic "signal", the number is
    // added.
    Json c = {{"signal", sig == SIGALRM ? "timeout" : name == "signal" ? "signal " + std::to_string(sig) : name}};
    if (sig == SIGALRM) c["seconds"] = o.timeout_seconds;
    if (shared->routine) {
        c["routine"] = shared->routine_text;
        c["kind"] = KindText(shared->kind, shared->which);
    }
    if (shared->case_index >= 0) {
        c["token"] = shared->token;
        c["value"] = Number(shared->value);
    }
    c["step"] = shared->step;
    if (shared->line[0]) {
        std::string line = shared->line;
        while (!line.empty() && line.back() == '\n') line.pop_back();
        const std::string alarm = "crash (SIGALRM)";
        // Replaces the generic crash wording for an alarm with the time limit that ran out.
        if (sig == SIGALRM && line.find(alarm) != std::string::npos)
            line.replace(line.find(alarm), alarm.size(),
                         "no return within " + std::to_string(o.timeout_seconds) + " seconds");
        c["message"] = line;
    }
    return c;
}

}  // namespace

// Edge values for every token read: NaN, ±infinity, ±1e308, both zeros, and INT32_MAX + 1 and
// INT32_MIN.
const std::vector<double>& LintValues() {
    static const std::vector<double> values = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e308, -1e308, 0.0, -0.0,
                                               2147483648.0, -2147483648.0};
    return values;
}

bool LintModule(const std::string& path, const LintOptions& o, Json* report, bool* failed, std::string* err) {
    // Mapped before any fork, so every child inherits the same pages.
    void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return (*err = std::string("mmap: ") + std::strerror(errno), false);
    shared = static_cast<Shared*>(mem);
    // Unmaps the memory and clears shared on every return path.
    struct Unmap {
        void* mem;
        ~Unmap() {
            munmap(mem, sizeof(Shared));
            shared = nullptr;
        }
    } unmap{mem};
    // Even loading runs module code (its initialisation routine), so this
    // process never loads the module itself.
    Json listing;
    int status = 0;
    if (!RunChild([&] { return ListGauges(path); }, o, &listing, &status, err)) {
        if (status != -1 && WIFSIGNALED(status)) {
            const Json c = CrashOf(WTERMSIG(status), o);
            std::string what = c.value("message", "crash (" + c["signal"].get<std::string>() + ")");
            // Strips the 11-byte "panelhost: " prefix, since the text is given a prefix of its
            // own.
            if (what.rfind("panelhost: ", 0) == 0) what.erase(0, 11);
            *err = path + ": loading the module: " + what;
        } else if (err->empty()) {
            *err = path + ": loading the module: the lint's child process exited with status " +
                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        return false;
    }
    if (listing.contains("error")) return (*err = listing["error"].get<std::string>(), false);
    bool module_ok = true;
    Json gauges = Json::array();
    for (const Json& entry : listing["gauges"]) {
        const std::string name = entry["name"].get<std::string>();
        Json gj = {{"name", name}};
        // A gauge the host could not read is reported as failed and never run.
        if (!entry["ok"].get<bool>()) {
            gj["ok"] = false;
            gj["error"] = entry["error"];
            gauges.push_back(gj);
            module_ok = false;
            continue;
        }
        Json crashes = Json::array(), result;
        std::string error;
        // Each pass runs one child from case start. A crash in a case restarts the run after that
        // case, up to max_crashes.
        for (int start = 0;;) {
            int status = 0;
            std::string why;
            if (RunChild([&] { return ChildRun(path, name, start, o); }, o, &result, &status, &why)) break;
            // No child could start, or the child exited 0 with an unreadable report: either way
            // the run ends with an error.
            if (status == -1 || (WIFEXITED(status) && !why.empty())) {
                error = why;
                break;
            }
            if (WIFEXITED(status)) {
                error = "the lint's child process exited with status " + std::to_string(WEXITSTATUS(status));
                break;
            }
            const Json c = CrashOf(WTERMSIG(status), o);
            crashes.push_back(c);
            // A crash before the cases, or too many, ends this gauge's run;
            // otherwise a fresh child goes on after the case that crashed.
            if (shared->case_index < 0 || int(crashes.size()) >= o.max_crashes) break;
            start = shared->case_index + 1;
        }
        // Readings outside their range or not finite do not fail a gauge. Crashes, errors, heap
        // allocations and nonzero key events do. With no report, only error and crashes decide.
        const bool ok = error.empty() && crashes.empty() && (!result.is_object() ||
                        (result.value("allocations", Json::array()).empty() && result.value("key_events", Json::array()).empty()));
        gj["ok"] = ok;
        if (!error.empty()) gj["error"] = error;
        gj["crashes"] = crashes;
        if (result.is_object()) {
            if (result.contains("error")) {
                gj["ok"] = false;
                gj["error"] = result["error"];
            }
            for (auto& [k, v] : result.items())
                if (k != "error") gj[k] = v;
        }
        // The module passes only when every gauge passes.
        module_ok = module_ok && gj["ok"].get<bool>();
        gauges.push_back(gj);
    }
    *report = {{"module", path}, {"ok", module_ok}, {"allocation_counting", allocation_counting}, {"gauges", gauges}};
    *failed = !module_ok;
    return true;
}

// One line per gauge, with its findings joined by "; ", then a total line.
std::string LintSummary(const Json& report) {
    std::string out;
    size_t passed = 0;
    const Json& gauges = report["gauges"];
    for (const Json& g : gauges) {
        std::string line = report["module"].get<std::string>() + ": gauge \"" + g["name"].get<std::string>() + "\": ";
        if (g["ok"].get<bool>()) {
            ++passed;
            line += "pass";
        } else {
            line += "FAIL";
        }
        if (g.contains("error")) line += "; " + g["error"].get<std::string>();
        // A field's element count, or 0 when the field is absent.
        auto count = [&](const char* field) { return g.contains(field) ? g[field].size() : size_t(0); };
        if (g.contains("tokens_read")) {
            const size_t tokens = count("tokens_read");
            line += " (" + std::to_string(tokens) + (tokens == 1 ? " token, " : " tokens, ") +
                    std::to_string(g["cases"].get<int>()) + " cases)";
        }
        for (const Json& c : g.value("crashes", Json::array())) {
            line += "; crash (" + c["signal"].get<std::string>() + ")";
            if (c.contains("routine")) line += " in " + c["routine"].get<std::string>() + " (" + c["kind"].get<std::string>() + ")";
            if (c.contains("token")) line += " with token " + std::to_string(c["token"].get<uint32_t>()) + " = " + c["value"].dump();
            line += " during " + c["step"].get<std::string>();
        }
        for (const Json& a : g.value("allocations", Json::array()))
            line += "; " + std::to_string(a["count"].get<uint64_t>()) + " heap allocations in " +
                    a["routine"].get<std::string>() + " (" + a["kind"].get<std::string>() + ")";
        for (const Json& k : g.value("key_events", Json::array()))
            line += "; key event " + std::to_string(k["id"].get<uint32_t>()) + " sent with value " +
                    std::to_string(k["value"].get<uint32_t>());
        // Readings are counted by element and given only as information, never as a failure.
        size_t info_nf = 0, info_beyond = 0;
        for (const Json& r : g.value("readings", Json::array())) {
            info_nf += r.contains("not_finite");
            info_beyond += r.contains("beyond_range");
        }
        if (info_nf || info_beyond)
            line += "; information: readings not finite in " + std::to_string(info_nf) + " elements, beyond their range in " +
                    std::to_string(info_beyond);
        out += line + "\n";
    }
    // The total notes when heap allocations were not counted, since a pass then says nothing about
    // them.
    out += report["module"].get<std::string>() + ": " + std::to_string(passed) + " of " + std::to_string(gauges.size()) +
           " gauges pass" + (report["allocation_counting"].get<bool>() ? "" : " (heap allocations not counted)") + "\n";
    return out;
}

}  // namespace panel
