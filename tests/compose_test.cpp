// The panel composed and fed to the video encoder, on the built Kestrin.gau
// through the demo flight: the scaled gauges keep the pixels the scaler gave
// before its SSE2 loops (reference_scaler.h), the changed boxes hold every
// pixel that changed, and the YUV 4:2:0 frames panelhost video pipes are
// within a level of ffmpeg's own conversion of the same RGBA frames, a frame
// kept up a box at a time equalling one converted whole, and the built
// panelhost pipes such frames. The panel composed from what changed equals
// the panel laid whole, every canvas scaled whole over the background.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "draw/raster.h"
#include "layout/layout.h"
#include "run/panel_run.h"
#include "output/yuv.h"
#include "full_run.h"
#include "reference_scaler.h"
#include "run_command.h"
#include "test_dir.h"
#include "source/dictionary.h"
#include "source/scenario.h"

namespace {

namespace fs = std::filesystem;
using test_dir::Dir;
using panel::Bitmap;
using panel::Rect;

const std::string kModules = fs::path(KESTRIN_GAU).parent_path().string();
constexpr double kDemoFps = 25;  // video frames a second, as flight_bench takes them

// The twin-engine panel on its demo flight.
struct DemoFlight {
    panel::Layout layout;
    std::unique_ptr<panel::Scenario> flight;
    panel::PanelRun run;

    bool Open(std::string* err) {
        flight = panel::Scenario::Load(std::string(SOURCE_DIR) + "/flights/kestrin_sortie.json",
                                       panel::Dictionary::Builtin(), err);
        return flight && panel::LoadLayout(std::string(SOURCE_DIR) + "/panels/kestrin.json", &layout, err) &&
               run.Open(layout, kModules, err) && run.SetSource(flight.get(), err);
    }
    uint64_t frames() const { return uint64_t(flight->duration() * kDemoFps + 1e-9) + 1; }
};

// Largest channel difference between two pictures of one size, and where.
struct Worst {
    int levels = 0, x = 0, y = 0;
};
Worst Compare(const uint8_t* a, const uint8_t* b, int width, int height, int channels) {
    Worst w;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * channels; ++x) {
            const size_t i = size_t(y) * size_t(width) * size_t(channels) + size_t(x);
            const int d = std::abs(int(a[i]) - int(b[i]));
            if (d > w.levels) w = {d, x / channels, y};
        }
    return w;
}

// Every video frame of the demo flight: every pixel that changed from the
// frame before lies in a box; and the panel composed a changed box at a
// time is within a level of the panel laid whole with the scaler as it was,
// laid once a second of flight under PANEL_FULL_TESTS=1, once every five
// seconds by default.
TEST(Compose, DemoFlightKeepsThePixelsAndBoxesHoldEveryChange) {
    DemoFlight demo;
    std::string err;
    ASSERT_TRUE(demo.Open(&err)) << err;
    std::vector<panel::reference::Scaler> reference;
    for (const panel::PanelGauge& g : demo.run.gauges()) {
        ASSERT_NE(g.placed, nullptr) << g.spec->gauge;
        reference.emplace_back(g.native_w, g.native_h, g.width, g.height);
    }
    const panel::Layout& l = demo.layout;
    Bitmap previous, whole = Bitmap::Make(l.width, l.height), scaled;
    const uint8_t bg[4] = {l.colour[0], l.colour[1], l.colour[2], 255};
    const uint64_t lay_every = (FullTests() ? 1 : 5) * uint64_t(kDemoFps);
    int scaled_checks = 0, laid = 0;
    for (uint64_t i = 0; i < demo.frames(); ++i) {
        demo.run.RunUntil(double(i) / kDemoFps);
        const Bitmap& image = demo.run.Compose();
        const std::vector<Rect>& boxes = demo.run.changed_boxes();
        if (i == 0) {
            ASSERT_EQ(boxes, std::vector<Rect>{image.bounds()});
        } else {
            for (size_t a = 0; a < boxes.size(); ++a)
                for (size_t b = a + 1; b < boxes.size(); ++b)
                    ASSERT_TRUE(boxes[a].Intersect(boxes[b]).empty()) << "frame " << i << ": boxes overlap";
            for (int y = 0; y < image.height; ++y) {
                if (std::memcmp(image.row(y), previous.row(y), size_t(image.stride)) == 0) continue;
                for (int x = 0; x < image.width; ++x) {
                    if (std::memcmp(image.at(x, y), previous.at(x, y), 4) == 0) continue;
                    const bool boxed = std::any_of(boxes.begin(), boxes.end(),
                                                   [&](const Rect& r) { return !r.Intersect({x, y, 1, 1}).empty(); });
                    ASSERT_TRUE(boxed) << "frame " << i << ": pixel " << x << ", " << y << " changed outside every box";
                }
            }
        }
        previous = image;
        if (i % lay_every != 0) continue;
        ++laid;
        panel::Fill(whole, whole.bounds(), bg);
        for (size_t k = 0; k < demo.run.gauges().size(); ++k) {
            const panel::PanelGauge& g = demo.run.gauges()[k];
            if (g.scaler.identity()) {
                panel::BlitOver(whole, whole.bounds(), g.placed->canvas, g.spec->x, g.spec->y);
                continue;
            }
            reference[k].Apply(g.placed->canvas, &scaled);
            panel::BlitOver(whole, whole.bounds(), scaled, g.spec->x, g.spec->y);
            ++scaled_checks;
        }
        const Worst w = Compare(image.pixels.data(), whole.pixels.data(), image.width, image.height, 4);
        ASSERT_LE(w.levels, 1) << "frame " << i << ": " << w.levels << " levels apart at " << w.x << ", " << w.y;
    }
    EXPECT_GE(scaled_checks, laid * 16) << "the layout scales 16 of its gauges";
}

// ---------------------------------------------------------------- YUV

// The three planes of a frame, as a string of bytes.
std::string Planes(const panel::YuvFrame& f) { return std::string(f.planes().begin(), f.planes().end()); }

// ffmpeg's own conversion of RGBA frames to yuv420p, with its default
// settings, as panelhost video used to have it make.
std::string FfmpegYuv(const std::vector<Bitmap>& frames, const std::string& name) {
    const std::string out = Dir() + "/" + name + ".yuv";
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " +
                            std::to_string(frames[0].width) + "x" + std::to_string(frames[0].height) +
                            " -i - -f rawvideo -pix_fmt yuv420p " + out;
    std::FILE* pipe = popen(cmd.c_str(), "w");
    EXPECT_NE(pipe, nullptr) << cmd;
    if (!pipe) return "";
    for (const Bitmap& f : frames) std::fwrite(f.pixels.data(), 1, f.pixels.size(), pipe);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    return Slurp(out);
}

// Plane by plane, the largest difference between our frame and ffmpeg's.
void ExpectWithinALevel(const std::string& ours, const std::string& theirs, int w, int h, const std::string& what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    const size_t luma = size_t(w) * size_t(h);
    const struct { const char* name; size_t at; int w, h; } planes[] = {
        {"Y", 0, w, h}, {"U", luma, w / 2, h / 2}, {"V", luma + luma / 4, w / 2, h / 2}};
    for (const auto& p : planes) {
        const Worst worst = Compare(reinterpret_cast<const uint8_t*>(ours.data()) + p.at,
                                    reinterpret_cast<const uint8_t*>(theirs.data()) + p.at, p.w, p.h, 1);
        EXPECT_LE(worst.levels, 1) << what << ": " << p.name << " " << worst.levels << " levels from ffmpeg's at " << worst.x
                                   << ", " << worst.y;
    }
}

// Flat colours give BT.601's limited-range values (studio swing: 16..235
// luma, 16..240 chroma) in every sample.
TEST(Yuv, FlatColoursGiveTheirBt601Values) {
    const struct { const char* name; uint8_t rgb[3], yuv[3]; } cases[] = {
        {"black", {0, 0, 0}, {16, 128, 128}},      {"white", {255, 255, 255}, {235, 128, 128}},
        {"red", {255, 0, 0}, {81, 90, 240}},       {"green", {0, 255, 0}, {145, 54, 34}},
        {"blue", {0, 0, 255}, {41, 240, 110}},     {"grey", {128, 128, 128}, {126, 128, 128}},
    };
    for (const auto& c : cases) {
        Bitmap b = Bitmap::Make(6, 4);
        const uint8_t rgba[4] = {c.rgb[0], c.rgb[1], c.rgb[2], 255};
        panel::Fill(b, b.bounds(), rgba);
        panel::YuvFrame f;
        std::string err;
        ASSERT_TRUE(f.Make(6, 4, &err)) << err;
        f.Convert(b);
        const std::string p = Planes(f);
        ASSERT_EQ(p.size(), 36u);
        for (size_t i = 0; i < p.size(); ++i) {
            const int plane = i < 24 ? 0 : i < 30 ? 1 : 2;
            ASSERT_EQ(uint8_t(p[i]), c.yuv[plane]) << c.name << ", byte " << i;
        }
    }
    panel::YuvFrame f;
    std::string err;
    EXPECT_FALSE(f.Make(5, 4, &err));
    EXPECT_EQ(err, "YUV 4:2:0 needs an even width and height; the picture is 5x4");
}

// Pictures with the sharpest edges there are (random texels, flat blocks of
// saturated colours) against ffmpeg, the first converted whole, then
// changes in boxes at odd places and at the edges converted a box at a time:
// each frame within a level of ffmpeg's, equal to itself converted whole,
// and the same with the plain loops as with SSE2.
TEST(Yuv, SharpEdgesAndBoxesAgainstFfmpeg) {
    const int w = 70, h = 46;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    // Random texels, or blocks of 5 x 3 in black, white, the primaries and
    // their mixes.
    auto fill = [&](Bitmap& b, const Rect& box, bool blocks) {
        const Rect r = box.Intersect(b.bounds());
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                uint8_t* p = b.row(y) + size_t(x) * 4;
                for (int c = 0; c < 3; ++c) {
                    const int level = ((x / 5) * 7 + (y / 3) * 13 + c * 5) % 3;
                    p[c] = uint8_t(blocks ? level * 255 / 2 : byte(rng));
                }
                p[3] = 255;
            }
    };
    std::vector<Bitmap> frames(1, Bitmap::Make(w, h));
    fill(frames[0], frames[0].bounds(), false);
    const std::vector<Rect> changes = {{3, 5, 7, 9}, {0, 0, 1, 1}, {69, 45, 1, 1}, {20, 0, 13, 46}, {0, 21, 70, 2},
                                       {33, 17, 1, 1}, {60, 40, 20, 20}, {0, 0, 70, 46}};
    for (size_t k = 0; k < changes.size(); ++k) {
        Bitmap next = frames.back();
        fill(next, changes[k], k % 2 == 0);
        frames.push_back(next);
    }
    const std::string theirs = FfmpegYuv(frames, "edges");
    const size_t size = size_t(w) * size_t(h) * 3 / 2;
    ASSERT_EQ(theirs.size(), size * frames.size());
    // Kept by boxes with the loops this build runs, and with the plain ones.
    panel::YuvFrame kept, plain;
    std::string err;
    ASSERT_TRUE(kept.Make(w, h, &err)) << err;
    ASSERT_TRUE(plain.Make(w, h, &err)) << err;
    for (size_t k = 0; k < frames.size(); ++k) {
        const Rect box = k == 0 ? frames[0].bounds() : changes[k - 1];
        kept.Convert(frames[k], box);
        plain.ConvertWith(frames[k], box, false);
        panel::YuvFrame whole;
        ASSERT_TRUE(whole.Make(w, h, &err)) << err;
        whole.Convert(frames[k]);
        ASSERT_TRUE(Planes(kept) == Planes(whole)) << "frame " << k << ": kept by boxes differs from converted whole";
        ASSERT_TRUE(Planes(kept) == Planes(plain)) << "frame " << k << ": the plain loops give other bytes";
        ExpectWithinALevel(Planes(kept), theirs.substr(k * size, size), w, h, "frame " + std::to_string(k));
    }
}

// The demo flight's frames as panelhost video converts them, kept a box at
// a time, against ffmpeg's conversion of the composed RGBA frames.
TEST(Yuv, DemoFlightFramesAgainstFfmpeg) {
    DemoFlight demo;
    std::string err;
    ASSERT_TRUE(demo.Open(&err)) << err;
    panel::YuvFrame kept;
    ASSERT_TRUE(kept.Make(demo.layout.width, demo.layout.height, &err)) << err;
    std::vector<Bitmap> sampled;
    std::vector<std::string> ours;
    for (uint64_t i = 0; i < demo.frames(); ++i) {
        demo.run.RunUntil(double(i) / kDemoFps);
        const Bitmap& image = demo.run.Compose();
        for (const Rect& box : demo.run.changed_boxes()) kept.Convert(image, box);
        if (i % 97 != 0) continue;  // frames all through the flight, not on its 1 s beat
        sampled.push_back(image);
        ours.push_back(Planes(kept));
        panel::YuvFrame whole;
        ASSERT_TRUE(whole.Make(demo.layout.width, demo.layout.height, &err)) << err;
        whole.Convert(image);
        ASSERT_TRUE(ours.back() == Planes(whole)) << "frame " << i << ": kept by boxes differs from converted whole";
    }
    ASSERT_GT(sampled.size(), 30u);
    const std::string theirs = FfmpegYuv(sampled, "demo");
    const size_t size = ours[0].size();
    ASSERT_EQ(theirs.size(), size * sampled.size());
    for (size_t k = 0; k < sampled.size(); ++k)
        ExpectWithinALevel(ours[k], theirs.substr(k * size, size), demo.layout.width, demo.layout.height,
                           "frame " + std::to_string(k * 97));
}

// The built panelhost's pipe, end to end: an ffmpeg that keeps a copy of
// what it is fed stands in for ffmpeg, and panelhost video writes each
// frame as PNG as well; the piped YUV is within a level of ffmpeg's own
// conversion of those frames, frame by frame, and the video is made.
TEST(Yuv, PanelhostVideoPipesWhatFfmpegWouldMake) {
    const std::string dir = Dir() + "/pipe", piped = dir + "/piped.yuv", frames = dir + "/frames";
    fs::create_directories(frames);
    const std::string tee = dir + "/tee_ffmpeg.sh";
    {
        std::FILE* f = std::fopen(tee.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("#!/bin/sh\ntee \"$PIPED\" | ffmpeg \"$@\"\n", f);
        std::fclose(f);
    }
    fs::permissions(tee, fs::perms::owner_all);
    const RunResult r = RunCommand(std::string(PANELHOST) + " video --modules " + kModules + " --panel " + SOURCE_DIR +
                                       "/panels/kestrin.json --scenario " + SOURCE_DIR +
                                       "/flights/kestrin_sortie.json --from 40 --to 41.2 --fps 25 -o " + dir +
                                       "/piece.mp4 --frames-dir " + frames,
                                   dir + "/run", "FFMPEG=" + tee + " PIPED=" + piped);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(fs::is_regular_file(dir + "/piece.mp4"));
    const std::string theirs_path = dir + "/theirs.yuv";
    const std::string convert = "ffmpeg -hide_banner -loglevel error -y -i " + frames +
                                "/frame_%06d.png -f rawvideo -pix_fmt yuv420p " + theirs_path;
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    const std::string ours = Slurp(piped), theirs = Slurp(theirs_path);
    const size_t size = 1280 * 800 * 3 / 2;
    ASSERT_EQ(ours.size(), 31 * size);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t k = 0; k < 31; ++k)
        ExpectWithinALevel(ours.substr(k * size, size), theirs.substr(k * size, size), 1280, 800,
                           "frame " + std::to_string(k));
}

// The panel composes only what changed, scaling only the changed part of a
// scaled gauge: at every video frame of the demo flight it equals the panel
// laid whole, every canvas scaled whole over the background.
TEST(Panel, ComposingWhatChangedEqualsComposingWhole) {
    std::string err;
    panel::Layout l;
    ASSERT_TRUE(panel::LoadLayout(std::string(SOURCE_DIR) + "/panels/kestrin.json", &l, &err)) << err;
    auto s = panel::Scenario::Load(std::string(SOURCE_DIR) + "/flights/kestrin_sortie.json", panel::Dictionary::Builtin(), &err);
    ASSERT_TRUE(s) << err;
    panel::PanelRun run;
    ASSERT_TRUE(run.Open(l, kModules, &err)) << err;
    ASSERT_TRUE(run.SetSource(s.get(), &err)) << err;
    // Laid whole at every fifth frame under PANEL_FULL_TESTS=1, every 25th
    // by default.
    const int lay_every = FullTests() ? 5 : 25;
    int checked = 0;
    for (double t = 0; t <= s->duration(); t += 1 / 7.0) {  // frames falling between updates
        run.RunUntil(t);
        const panel::Bitmap& image = run.Compose();
        if (++checked % lay_every != 0) continue;
        panel::Bitmap whole = panel::Bitmap::Make(l.width, l.height);
        const uint8_t bg[4] = {l.colour[0], l.colour[1], l.colour[2], 255};
        panel::Fill(whole, whole.bounds(), bg);
        for (const auto& g : run.gauges()) {
            panel::Bitmap scaled;
            panel::Scaler(g.native_w, g.native_h, g.width, g.height).Apply(g.placed->canvas, &scaled);
            panel::BlitOver(whole, whole.bounds(), scaled, g.spec->x, g.spec->y);
        }
        ASSERT_TRUE(image.pixels == whole.pixels) << "t = " << t;
    }
    EXPECT_GT(checked, 800);
}

}  // namespace
