// panelhost live: a layout's gauges driven in real time by a simulator's
// CSV-over-UDP output, the panel written as a PNG rewritten each second
// and, when asked, as numbered frames. Frames that cannot be drawn or
// written in time are dropped, said and counted, so the output stays on
// real time.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "base/output_file.h"
#include "base/warning.h"
#include "commands.h"
#include "draw/png_writer.h"
#include "output/video.h"
#include "session/panel_session.h"

namespace panelhost {

int RunLive(const Args& args) {
    panel::PanelSessionSetup setup;
    std::string err;
    if (!ReadPanelSession(args, &setup, &err)) return Fail(err, 2);
    const std::string output = args.Text("-o"), frames_dir = args.Text("--frames-dir");
    if (output.empty() && frames_dir.empty()) return Fail("no -o FILE.png or --frames-dir DIR given", 2);
    const double fps = args.Number("--fps", 30), seconds = args.Number("--seconds", 0);
    panel::PanelSession s;
    if (!s.Open(setup, &err)) return Fail(err);
    panel::FrameDirWriter pngs;
    if (!frames_dir.empty() && !pngs.Open(frames_dir, &err)) return Fail(err);

    panel::InstallStopSignals();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double next_png = 0;
    int code = 0;
    uint64_t drawn = 0, dropped = 0;
    // Frame k is due at k / fps; with --seconds the last is the one due then.
    const uint64_t last = seconds > 0 ? uint64_t(std::floor(seconds * fps + 1e-9)) : UINT64_MAX;
    for (uint64_t frame = 0; frame <= last && !panel::StopRequested(); ++frame) {
        const double due = double(frame) / fps;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        s.run().Hold(s.Poll(now));
        s.RunUntil(now);
        if (!s.Flush(&err)) {
            code = Fail(err);
            break;
        }
        const panel::Bitmap& image = s.run().Compose();
        if (!frames_dir.empty() && !pngs.Write(image, &err)) {
            code = Fail(err);
            break;
        }
        // Written beside and renamed over, so a viewer never reads half a file.
        if (!output.empty() && now >= next_png) {
            if (!panel::WritePng(image, output, &err)) {
                code = Fail(err);
                break;
            }
            next_png = std::floor(now) + 1;
        }
        s.Report();
        ++drawn;
        // More than a frame behind: the frames missed are dropped rather
        // than drawn in a burst that would only fall further behind.
        const double behind = std::chrono::duration<double>(Clock::now() - start).count() - double(frame + 1) / fps;
        if (behind * fps > 1) {
            const uint64_t missed = std::min(uint64_t(behind * fps), last - frame);
            if (missed > 0 && dropped == 0) {
                char rate[32];
                std::snprintf(rate, sizeof rate, "%g", fps);
                panel::Warn(std::string("drawing and writing cannot keep up with ") + rate +
                            " frames a second: frames are dropped to stay on time");
            }
            dropped += missed;
            frame += missed;
        }
    }
    if (code == 0 && !output.empty() && !panel::WritePng(s.run().Compose(), output, &err)) code = Fail(err);
    if (code == 0)
        std::fprintf(stderr, "panelhost: live: %llu frames drawn, %llu dropped\n",
                     static_cast<unsigned long long>(drawn), static_cast<unsigned long long>(dropped));
    if (!s.Close(&err) && code == 0) code = Fail(err);
    return code;
}

}  // namespace panelhost
