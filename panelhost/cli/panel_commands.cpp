// panelhost's whole-panel commands: render --panel, video and record run a
// layout's gauges from a scenario or a recorded flight.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/output_file.h"
#include "commands.h"
#include "draw/png_writer.h"
#include "run/panel_run.h"
#include "output/video.h"
#include "call/watchdog.h"
#include "source/recording.h"
#include "source/scenario.h"

namespace panelhost {
namespace {

// Upper bound, in seconds, that Seconds accepts for --at, --from and --to; the error text in
// ParsePanelArgs repeats the number.
constexpr double kMaxSeconds = 86400;
// Highest --fps accepted; ParsePanelArgs takes values from 1 to this.
constexpr double kMaxFps = 240;

// Parsed panel options. at and to start at -1 and fps at 0 to mean "not given": RunPanelRender
// turns a missing --at into 0, RunVideo and RunRecord take a missing --to from the source's
// duration, and RunVideo refuses a zero fps.
struct PanelArgs {
    std::string layout, scenario, recording, mapping, modules;
    std::string output, frames_dir, key_log, readings;
    double at = -1, from = 0, to = -1, fps = 0;
    double watchdog = panel::kDefaultWatchdogSeconds;
};

// Parses a time and leaves *out untouched on failure; isfinite rejects NaN and infinities that
// ParseValue might let through, and the range is 0 to kMaxSeconds inclusive.
bool Seconds(const std::string& text, double* out) {
    double v = 0;
    if (!ParseValue(text, &v) || !std::isfinite(v) || v < 0 || v > kMaxSeconds) return false;
    *out = v;
    return true;
}

// Options common to the panel commands; `allowed` lists those this one takes.
bool ParsePanelArgs(const std::vector<std::string>& args, const std::string& allowed, PanelArgs* a, std::string* err) {
    // Sets the message and returns false, so each refusal below is a single return.
    auto bad = [err](const std::string& arg, const std::string& why) {
        *err = "bad argument '" + arg + "': " + why;
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& o = args[i];
        // Options are looked up with a space on each side, so "--to" cannot match inside a longer
        // name; `allowed` must therefore begin and end with a space. Every option takes a value,
        // so a bare word here is an error.
        if (o.empty() || o[0] != '-' || allowed.find(" " + o + " ") == std::string::npos)
            return bad(o, o.size() && o[0] == '-' ? "unknown option" : "unexpected; options come with their values");
        if (i + 1 >= args.size()) return bad(o, "needs a value");
        // The value is consumed by advancing i, so the loop skips it; a value that starts with '-'
        // is still taken as this option's value.
        const std::string& v = args[++i];
        // Text options map to their field; an option given twice keeps its last value.
        std::string* text = o == "--panel" ? &a->layout : o == "--scenario" ? &a->scenario
                          : o == "--recording" ? &a->recording : o == "--mapping" ? &a->mapping
                          : o == "--modules" ? &a->modules : o == "-o" ? &a->output
                          : o == "--frames-dir" ? &a->frames_dir : o == "--key-log" ? &a->key_log
                          : o == "--readings" ? &a->readings : nullptr;
        if (text) {
            if (v.empty()) return bad(o, "needs a value");
            *text = v;
            continue;
        }
        // --at, --from and --to share the same check through Seconds.
        double* number = o == "--at" ? &a->at : o == "--from" ? &a->from : o == "--to" ? &a->to : nullptr;
        if (number) {
            if (!Seconds(v, number)) return bad(o + " " + v, "needs a time in seconds from 0 to 86400");
            continue;
        }
        if (o == "--fps") {
            // Written as a negated range test so a NaN, which fails both comparisons, is refused
            // too.
            if (!ParseValue(v, &a->fps) || !(a->fps >= 1 && a->fps <= kMaxFps))
                return bad(o + " " + v, "needs frames per second from 1 to 240");
        }
        std::string why;
        if (o == "--watchdog" && !ParseWatchdog(v, &a->watchdog, &why)) return bad(o + " " + v, why);
    }
    // Checks across options run only after every option is read, so their order on the command
    // line does not matter.
    if (a->layout.empty()) return (*err = "no --panel LAYOUT given", false);
    if (!a->scenario.empty() && !a->recording.empty()) return (*err = "give --scenario or --recording, not both", false);
    if (!a->mapping.empty() && a->recording.empty()) return (*err = "--mapping goes with --recording", false);
    // Without --modules the default directory is used.
    if (a->modules.empty()) a->modules = DefaultModulesDir();
    return true;
}

// The layout opened and its source attached; problems of loading go to stderr.
struct Running {
    panel::Layout layout;
    panel::PanelRun run;
    std::unique_ptr<panel::DataSource> source;
};

// The watchdog is started before any loading. A scenario and a recording never both reach here,
// since ParsePanelArgs refuses that.
bool OpenPanel(const PanelArgs& a, Running* r, std::string* err) {
    panel::StartWatchdog(a.watchdog);
    if (!panel::LoadLayout(a.layout, &r->layout, err)) return false;
    const panel::Dictionary& dict = panel::Dictionary::Builtin();
    if (!a.scenario.empty()) r->source = panel::Scenario::Load(a.scenario, dict, err);
    else if (!a.recording.empty()) r->source = panel::Recording::Load(a.recording, a.mapping, dict, err);
    // A loader that fails returns null and sets err; with neither option given the source stays
    // null and the run has no source.
    if ((!a.scenario.empty() || !a.recording.empty()) && !r->source) return false;
    if (!r->run.Open(r->layout, a.modules, err)) return false;
    // The run is opened on the layout before the source is attached to it.
    if (r->source && !r->run.SetSource(r->source.get(), err)) return false;
    for (const std::string& p : r->run.problems()) std::fprintf(stderr, "panelhost: %s\n", p.c_str());
    return true;
}

// Prints only problems from index `from` on; callers pass the count taken before running so that
// problems already printed by OpenPanel are not repeated.
void ReportRunProblems(const Running& r, size_t from) {
    for (size_t i = from; i < r.run.problems().size(); ++i)
        std::fprintf(stderr, "panelhost: %s\n", r.run.problems()[i].c_str());
}

// Written as the panel runs, so they can be watched growing; each write
// checked by Close.
struct Logs {
    panel::OutputFile keys, readings;
    bool Open(const PanelArgs& a, panel::PanelRun& run, std::string* err) {
        // Each log opens only if its path was given; kInPlace writes to the named file itself, so
        // it can be watched while the run goes on.
        if (!a.key_log.empty() && !keys.Open(a.key_log, panel::OutputFile::kInPlace, err)) return false;
        if (!a.readings.empty() && !readings.Open(a.readings, panel::OutputFile::kInPlace, err)) return false;
        run.LogKeyEvents(keys.file());
        run.TraceReadings(readings.file());
        return true;
    }
    bool Close(std::string* err) {
        // Commits each open log; if the key log fails, the readings log is not committed and err
        // holds the first failure.
        return (!keys.is_open() || keys.Commit(err)) && (!readings.is_open() || readings.Commit(err));
    }
};

}  // namespace

int RunPanelRender(const std::vector<std::string>& args) {
    PanelArgs a;
    std::string err;
    if (!ParsePanelArgs(args, " --panel --scenario --recording --mapping --modules --at -o --key-log --readings --watchdog ",
                        &a, &err))
        return Fail(err, 2);
    if (a.output.empty()) return Fail("no -o FILE.png given", 2);
    if (a.at < 0) a.at = 0;
    Running r;
    if (!OpenPanel(a, &r, &err)) return Fail(err);
    Logs logs;
    if (!logs.Open(a, r.run, &err)) return Fail(err);
    // Problems counted before the run so only those the run adds are reported after it.
    const size_t seen = r.run.problems().size();
    r.run.RunUntil(a.at);
    ReportRunProblems(r, seen);
    // Logs are committed before the PNG is written, so a log failure stops the command before it
    // writes the image.
    if (!logs.Close(&err)) return Fail(err);
    if (!panel::WritePng(r.run.Compose(), a.output, &err)) return Fail(err);
    return 0;
}

int RunVideo(const std::vector<std::string>& args) {
    PanelArgs a;
    std::string err;
    if (!ParsePanelArgs(args,
                        " --panel --scenario --recording --mapping --modules --from --to --fps -o --frames-dir "
                        "--key-log --readings --watchdog ",
                        &a, &err))
        return Fail(err, 2);
    if (a.output.empty() && a.frames_dir.empty()) return Fail("no -o FILE.mp4 or --frames-dir DIR given", 2);
    if (a.fps == 0) return Fail("no --fps N given", 2);
    Running r;
    if (!OpenPanel(a, &r, &err)) return Fail(err);
    // Without --to the end is the source's duration, or 0 with no source, which yields a single
    // frame at --from.
    const double to = a.to >= 0 ? a.to : r.source ? r.source->duration() : 0;
    if (to < a.from) return Fail("--to comes before --from", 2);
    // Both ends are included: from 0 to 2 at 30 fps gives floor(60 + 1e-9) + 1 = 61 frames. The
    // 1e-9 keeps a product such as 59.9999999 from losing a frame.
    const uint64_t frames = uint64_t(std::floor((to - a.from) * a.fps + 1e-9)) + 1;
    Logs logs;
    if (!logs.Open(a, r.run, &err)) return Fail(err);
    panel::VideoEncoder video;
    panel::FrameDirWriter pngs;
    const auto& layout = r.layout;
    if (!a.output.empty() && !video.Open(a.output, layout.width, layout.height, a.fps, &err)) return Fail(err);
    if (!a.frames_dir.empty() && !pngs.Open(a.frames_dir, &err)) return Fail(err);
    panel::Progress progress(stderr, frames, a.output.empty() ? a.frames_dir : a.output);
    const size_t seen = r.run.problems().size();
    for (uint64_t i = 0; i < frames; ++i) {
        // Frame i is drawn at from + i / fps, so the run only moves forward.
        r.run.RunUntil(a.from + double(i) / a.fps);
        const panel::Bitmap& image = r.run.Compose();
        if (!a.output.empty() && !video.Write(image, r.run.changed_boxes(), &err)) return Fail(err);
        if (!a.frames_dir.empty() && !pngs.Write(image, &err)) return Fail(err);
        progress.Step(i + 1);
    }
    // The video is closed before the logs; any failure on the way returns at once.
    if (!a.output.empty() && !video.Close(&err)) return Fail(err);
    if (!logs.Close(&err)) return Fail(err);
    progress.Finish();
    ReportRunProblems(r, seen);
    return 0;
}

int RunRecord(const std::vector<std::string>& args) {
    PanelArgs a;
    std::string err;
    if (!ParsePanelArgs(args, " --panel --scenario --recording --mapping --modules --to -o --key-log --readings --watchdog ",
                        &a, &err))
        return Fail(err, 2);
    if (a.output.empty()) return Fail("no -o FILE.csv given", 2);
    Running r;
    if (!OpenPanel(a, &r, &err)) return Fail(err);
    // A source is needed here because its tokens define the recording's columns.
    if (!r.source) return Fail("record needs a --scenario or --recording to record", 2);
    const double to = a.to >= 0 ? a.to : r.source->duration();
    Logs logs;
    if (!logs.Open(a, r.run, &err)) return Fail(err);
    panel::RecordingWriter writer;
    if (!writer.Open(a.output, r.source->tokens(), panel::Dictionary::Builtin(), &err)) return Fail(err);
    // OnUpdate takes a plain function and a data pointer, so the writer and the first error travel
    // in this struct; the lambda captures nothing so that it converts to that function.
    struct Hook {
        panel::RecordingWriter* writer;
        std::string err;
        bool ok = true;
    } hook{&writer, "", true};
    r.run.OnUpdate(
        [](void* data, double t, const std::vector<double>& values) {
            auto* h = static_cast<Hook*>(data);
            // After the first failed write later updates skip writing, and the error is reported
            // only once RunUntil returns.
            if (h->ok) h->ok = h->writer->Write(t, values, &h->err);
        },
        &hook);
    const size_t seen = r.run.problems().size();
    r.run.RunUntil(to);
    ReportRunProblems(r, seen);
    // A write failure during the run is reported before the logs and the recording are committed.
    if (!hook.ok) return Fail(hook.err);
    if (!logs.Close(&err)) return Fail(err);
    if (!writer.Close(&err)) return Fail(err);
    return 0;
}

}  // namespace panelhost
