// panelhost's whole-panel commands: render --panel, video and record run a
// layout's gauges from a scenario or a recorded flight; and what every
// command that runs a layout reads from its arguments to open it.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/output_file.h"
#include "base/warning.h"
#include "commands.h"
#include "draw/png_writer.h"
#include "output/video.h"
#include "session/panel_session.h"
#include "source/recording.h"

namespace panelhost {
namespace {

// Where live listens when no --feed is given, and where view listened for
// its old --feed FILE.json.
constexpr const char* kDefaultFeed = "127.0.0.1:49003";

// The sources a command takes, as a message lists them: "--scenario,
// --recording or --feed".
std::string Sources(const Command& c) {
    std::vector<std::string> names;
    for (const char* o : {"--scenario", "--recording", "--feed"})
        if (Takes(c, o)) names.push_back(o);
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

}  // namespace

bool ReadPanelSession(const Args& args, panel::PanelSessionSetup* out, std::string* err) {
    const Command& c = *args.command;
    out->layout = args.Text("--panel");
    if (out->layout.empty()) return (*err = "no --panel LAYOUT given", false);
    out->modules = args.Text("--modules", DefaultModulesDir());
    out->scenario = args.Text("--scenario");
    out->recording = args.Text("--recording");
    out->mapping = args.Text("--mapping");
    out->feed = args.Text("--feed");
    out->events_to = args.Text("--events-to");
    out->stale = args.Number("--stale", out->stale);
    out->key_log = args.Text("--key-log");
    out->readings = args.Text("--readings");
    out->watchdog = args.Number("--watchdog", out->watchdog);
    const Given* mapping = args.Find("--mapping");
    if (out->feed.empty() && (std::string(c.id) == "live" || (mapping && mapping->written == "--feed")))
        out->feed = kDefaultFeed;
    if (int(!out->scenario.empty()) + int(!out->recording.empty()) + int(!out->feed.empty()) > 1)
        return (*err = "give one source: " + Sources(c), false);
    if (!out->mapping.empty() && out->recording.empty() && out->feed.empty())
        return (*err = std::string("--mapping goes with --recording") + (Takes(c, "--feed") ? " or --feed" : ""), false);
    if (!out->feed.empty() && out->mapping.empty())
        return (*err = "the live feed needs --mapping FILE: how its fields map to variables", false);
    if (out->feed.empty() && args.Has("--stale")) return (*err = "--stale goes with --feed", false);
    if (out->feed.empty() && args.Has("--events-to"))
        return (*err = "--events-to goes with --feed: key events go back to the simulator that feeds the panel", false);
    return true;
}

void WarnWithoutSource(const Args& args, const panel::PanelSession& session) {
    // A panel no source moves shows every gauge at rest, which a run that
    // prints nothing else would not tell.
    if (!session.source()) panel::Warn("no " + Sources(*args.command) + " given: every variable stays 0");
}

int RunPanelRender(const Args& args) {
    panel::PanelSessionSetup setup;
    std::string err;
    if (!ReadPanelSession(args, &setup, &err)) return Fail(err, 2);
    if (!args.Has("-o")) return Fail("no -o FILE.png given", 2);
    panel::PanelSession s;
    if (!s.Open(setup, &err)) return Fail(err);
    WarnWithoutSource(args, s);
    s.RunUntil(args.Number("--at", 0));
    if (!s.Close(&err)) return Fail(err);
    if (!panel::WritePng(s.run().Compose(), args.Text("-o"), &err)) return Fail(err);
    return 0;
}

int RunVideo(const Args& args) {
    panel::PanelSessionSetup setup;
    std::string err;
    if (!ReadPanelSession(args, &setup, &err)) return Fail(err, 2);
    const std::string output = args.Text("-o"), frames_dir = args.Text("--frames-dir");
    if (output.empty() && frames_dir.empty()) return Fail("no -o FILE.mp4 or --frames-dir DIR given", 2);
    if (!args.Has("--fps")) return Fail("no --fps N given", 2);
    // With nothing to move the panel the film would be one still frame.
    if (setup.scenario.empty() && setup.recording.empty())
        return Fail("video needs a --scenario or --recording to film", 2);
    const double from = args.Number("--from", 0), fps = args.Number("--fps", 0);
    if (args.Has("--to") && args.Number("--to", 0) < from) return Fail("--to comes before --from", 2);
    panel::PanelSession s;
    if (!s.Open(setup, &err)) return Fail(err);
    const double to = args.Number("--to", s.source()->duration());
    if (to < from) {
        char line[160];
        std::snprintf(line, sizeof line, "--from %g is after the flight's end at %g s; give --to", from, to);
        return Fail(line, 2);
    }
    const uint64_t frames = uint64_t(std::floor((to - from) * fps + 1e-9)) + 1;
    panel::VideoEncoder video;
    panel::FrameDirWriter pngs;
    const panel::Layout& layout = s.layout();
    if (!output.empty() && !video.Open(output, layout.width, layout.height, fps, &err)) return Fail(err);
    if (!frames_dir.empty() && !pngs.Open(frames_dir, &err)) return Fail(err);
    panel::Progress progress(stderr, frames, output.empty() ? frames_dir : output);
    for (uint64_t i = 0; i < frames; ++i) {
        s.RunUntil(from + double(i) / fps);
        const panel::Bitmap& image = s.run().Compose();
        if (!output.empty() && !video.Write(image, s.run().changed_boxes(), &err)) return Fail(err);
        if (!frames_dir.empty() && !pngs.Write(image, &err)) return Fail(err);
        progress.Step(i + 1);
    }
    if (!output.empty() && !video.Close(&err)) return Fail(err);
    progress.Finish();
    if (!s.Close(&err)) return Fail(err);
    return 0;
}

int RunRecord(const Args& args) {
    panel::PanelSessionSetup setup;
    std::string err;
    if (!ReadPanelSession(args, &setup, &err)) return Fail(err, 2);
    if (!args.Has("-o")) return Fail("no -o FILE.csv given", 2);
    if (setup.scenario.empty() && setup.recording.empty())
        return Fail("record needs a --scenario or --recording to record", 2);
    panel::PanelSession s;
    if (!s.Open(setup, &err)) return Fail(err);
    const double to = args.Number("--to", s.source()->duration());
    panel::RecordingWriter writer;
    if (!writer.Open(args.Text("-o"), s.source()->tokens(), panel::Dictionary::Builtin(), &err)) return Fail(err);
    struct Hook {
        panel::RecordingWriter* writer;
        std::string err;
        bool ok = true;
    } hook{&writer, "", true};
    s.run().OnUpdate(
        [](void* data, double t, const std::vector<double>& values) {
            auto* h = static_cast<Hook*>(data);
            if (h->ok) h->ok = h->writer->Write(t, values, &h->err);
        },
        &hook);
    s.RunUntil(to);
    if (!hook.ok) return Fail(hook.err);
    if (!s.Close(&err)) return Fail(err);
    if (!writer.Close(&err)) return Fail(err);
    return 0;
}

}  // namespace panelhost
