// Video and the panel commands' arguments: frames sample the fixed-rate
// panel whatever their rate, ffmpeg encodes them (or its absence and its
// failures are reported), and bad arguments are refused in one line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "panel_files.h"

namespace {

using namespace panel_files;

// Video frames sample the panel at their own times: the frame at 2 s is the
// same at 10 and at 30 frames per second, and equals render --at 2.
TEST(Video, FramesSampleTheFixedRatePanel) {
    // Both frame runs and the render below use this one scenario and layout, so any difference
    // between the frames compared can only come from when each frame is sampled.
    const std::string scenario = Write("ramp.json", kRampScenario);
    const std::string common = " --modules " + kModules + " --panel " + RampLayout() + " --scenario " + scenario;
    // The frame directories are emptied first: the count of 21 files below would otherwise include
    // frames left by an earlier run.
    fs::remove_all(Dir() + "/f10");
    fs::remove_all(Dir() + "/f30");
    ASSERT_EQ(Panelhost("video" + common + " --to 2 --fps 10 --frames-dir " + Dir() + "/f10").exit_code, 0);
    // At 30 frames per second from 0 to 2 s inclusive there are 2 x 30 + 1 = 61 frames, the count
    // the progress line must report.
    const RunResult r30 = Panelhost("video" + common + " --to 2 --fps 30 --frames-dir " + Dir() + "/f30");
    ASSERT_EQ(r30.exit_code, 0);
    // Not a terminal: plain progress lines.
    EXPECT_NE(r30.err.find("61/61 frames"), std::string::npos) << r30.err;
    // Stderr is captured, not a terminal, so progress comes as whole lines and never rewrites one
    // line in place with carriage returns.
    EXPECT_EQ(r30.err.find('\r'), std::string::npos);
    ASSERT_EQ(Panelhost("render" + common + " --at 2 -o " + Dir() + "/at2.png").exit_code, 0);
    // At 10 frames per second, 0 to 2 s inclusive gives frames 0 through 20, so 21 files.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir() + "/f10"), fs::directory_iterator()), 21);
    // Frame 20 at 10 fps and frame 60 at 30 fps both fall at 2 s (20 / 10 = 60 / 30), the same
    // time as render --at 2.
    const panel::Bitmap a = Png(Dir() + "/f10/frame_000020.png"), b = Png(Dir() + "/f30/frame_000060.png"),
                        c = Png(Dir() + "/at2.png");
    EXPECT_TRUE(a.pixels == b.pixels);
    EXPECT_TRUE(a.pixels == c.pixels);
    // And the panel did move between 1 and 2 seconds.
    EXPECT_FALSE(Png(Dir() + "/f10/frame_000010.png").pixels == a.pixels);
}

TEST(Video, EncodesThroughFfmpegAndReportsItMissing) {
    const std::string scenario = Write("ramp.json", kRampScenario);
    const std::string common = "video --modules " + kModules + " --panel " + RampLayout() + " --scenario " + scenario +
                               " --to 1 --fps 10 -o " + Dir() + "/ramp.mp4";
    // The old video is removed so that ffprobe cannot count the frames of a file left by an
    // earlier run.
    fs::remove(Dir() + "/ramp.mp4");
    const RunResult ok = Panelhost(common);
    ASSERT_EQ(ok.exit_code, 0) << ok.err;
    // ffprobe (of the ffmpeg package) counts the frames written.
    const std::string count_cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,width,height -of csv=p=0 " +
                                  Dir() + "/ramp.mp4 > " + Dir() + "/probe.txt";
    ASSERT_EQ(std::system(count_cmd.c_str()), 0);
    // The probe prints width, height and frame count: 400x300, and 11 frames for 0 to 1 s
    // inclusive at 10 fps.
    EXPECT_EQ(Slurp(Dir() + "/probe.txt"), "400,300,11\n");
    // The second argument sets FFMPEG to a path that does not exist; rfind(..., 0) == 0 requires
    // the message to start stderr.
    const RunResult missing = Panelhost(common, "FFMPEG=/nonexistent/ffmpeg");
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err.rfind("panelhost: cannot find the ffmpeg program (/nonexistent/ffmpeg)", 0), 0u) << missing.err;
    // An ffmpeg that fails: its words are passed on.
    const std::string liar = Write("fail_ffmpeg.sh", "#!/bin/sh\ncat >/dev/null\necho 'codec exploded' >&2\nexit 1\n");
    // Owner read, write and execute bits, so the script can be run as the encoder.
    fs::permissions(liar, fs::perms::owner_all);
    const RunResult failed = Panelhost(common, "FFMPEG=" + liar);
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.err.find("ffmpeg failed writing " + Dir() + "/ramp.mp4: codec exploded"), std::string::npos) << failed.err;
}

TEST(Cli, PanelCommandsRefuseBadArgumentsInOneLine) {
    const std::string layout = RampLayout(), scenario = Write("ramp.json", kRampScenario);
    const std::string p = " --modules " + kModules + " --panel " + layout;
    // Each case gives the arguments, the expected message without its prefix, and the exit code: 2
    // for bad arguments, 1 for a file that cannot be read.
    const struct { std::string args, err; int code; } cases[] = {
        {"video --fps 10 -o x.mp4", "no --panel LAYOUT given", 2},
        {"render" + p, "no -o FILE.png given", 2},
        {"render" + p + " --at -1 -o x.png", "bad argument '--at -1': needs a time in seconds from 0 to 86400", 2},
        {"render" + p + " --at nan -o x.png", "bad argument '--at nan': needs a time in seconds from 0 to 86400", 2},
        {"render" + p + " --fps 3 -o x.png",
         "bad argument '--fps': not an option of render --panel (video, live and serve take it)", 2},
        {"render" + p + " --scenario " + scenario + " --recording r.csv -o x.png", "give one source: --scenario or --recording", 2},
        {"render" + p + " --mapping m.json -o x.png", "--mapping goes with --recording", 2},
        {"video" + p + " -o x.mp4", "no --fps N given", 2},
        {"video" + p + " --fps 0 -o x.mp4", "bad argument '--fps 0': needs frames per second from 1 to 240", 2},
        {"video" + p + " --fps 10", "no -o FILE.mp4 or --frames-dir DIR given", 2},
        {"video" + p + " --scenario " + scenario + " --from 2 --to 1 --fps 10 -o x.mp4", "--to comes before --from", 2},
        {"record" + p + " -o x.csv", "record needs a --scenario or --recording to record", 2},
        {"render" + p + " --scenario " + Dir() + "/none.json -o x.png", Dir() + "/none.json: cannot be read", 1},
        {"vars --csv", "bad argument '--csv': unknown option (panelhost help vars lists vars's)", 2},
        {"view --window 640x480", "no --panel LAYOUT given", 2},
        {"view" + p + " --window 8x8", "bad argument '--window 8x8': needs WIDTHxHEIGHT, each from 16 to 16384", 2},
        {"view" + p + " --window 640", "bad argument '--window 640': needs WIDTHxHEIGHT, each from 16 to 16384", 2},
        {"view" + p + " --window", "bad argument '--window': needs WIDTHxHEIGHT, each from 16 to 16384", 2},
        {"view" + p + " --fps 3", "bad argument '--fps': not an option of view (video, live and serve take it)", 2},
        {"view" + p + " --feed m.json --stale 0", "bad argument '--stale 0': needs seconds above 0, up to 3600", 2},
        {"view" + p + " --scenario " + scenario + " --feed 127.0.0.1:0 --mapping m.json",
         "give one source: --scenario, --recording or --feed", 2},
        {"view" + p + " --scenario " + Dir() + "/none.json", Dir() + "/none.json: cannot be read", 1},
    };
    for (const auto& c : cases) {
        const RunResult r = Panelhost(c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.args;
        // The whole of stderr must match, so each refusal is exactly one line after the panelhost
        // prefix.
        EXPECT_EQ(r.err, "panelhost: " + c.err + "\n") << c.args;
    }
    // A window with nowhere to show it says so instead of drawing unseen.
    const RunResult blind = Panelhost("view" + p + " --seconds 1", "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER;");
    EXPECT_EQ(blind.exit_code, 1);
    EXPECT_NE(blind.err.find("panelhost: no window: "), std::string::npos) << blind.err;
    // H.264 wants even sides.
    const std::string odd = Write("odd.json", R"({"size": [401, 300], "gauges": []})");
    const std::string still = Write("still.json", R"({"duration": 1})");
    const RunResult r = Panelhost("video --panel " + odd + " --scenario " + still + " --fps 10 --to 1 -o " + Dir() + "/odd.mp4");
    EXPECT_EQ(r.exit_code, 1);
    // The message names the panel's own size, 401x300, so the user can see which side is odd.
    EXPECT_EQ(r.err, "panelhost: H.264 video needs an even width and height; the panel is 401x300\n");
}

}  // namespace
