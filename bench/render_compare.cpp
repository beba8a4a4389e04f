// Our drawing against cairo drawing the very same pixels, and against a
// plain memcpy of the same bytes, in one process and interleaved: every
// round times each case once per side, cases and sides in a new random
// order each round, so that no side always follows the same one or finds
// the caches as another left them, and load from other processes falls on
// all. Then the panel's composing against a memcpy of the pixels it laid,
// frame by frame through the demo flight, and panelhost video of that flight
// against ffmpeg alone encoding the same frames. Each is repeated three
// times; it prints the medians, the median of the per-round ratios (ours
// over theirs) of each repetition and their spread, and writes the middle
// repetition's ratios to a JSON file. Figures only: nothing here asserts a
// time.
//
//   render_compare [--rounds N] [--fps N] [--video-to SECONDS] [--json PATH]
#include <cairo.h>
#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "draw/needle.h"
#include "draw/raster.h"
#include "layout/layout.h"
#include "run/panel_run.h"
#include "draw/scale.h"
#include "output/yuv.h"
#include "panel/panel.h"
#include "source/dictionary.h"
#include "source/scenario.h"

namespace {

using panel::Bitmap;
using panel::PlacedGauge;

// Keeps the compiler from dropping work whose result nobody reads.
inline void Escape(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// ---------------------------------------------------------------- cairo side

// A cairo image surface holding a copy of one of our bitmaps, converted to
// cairo's premultiplied native-endian ARGB.
struct CairoImage {
    std::vector<uint32_t> data;
    cairo_surface_t* surface = nullptr;
    cairo_pattern_t* pattern = nullptr;

    CairoImage(const Bitmap& b, cairo_filter_t filter) : data(size_t(b.width) * size_t(b.height)) {
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                const uint8_t* p = b.at(x, y);
                data[size_t(y) * size_t(b.width) + size_t(x)] =
                    uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(data.data()),
                                                      CAIRO_FORMAT_ARGB32, b.width, b.height, b.width * 4);
        pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_filter(pattern, filter);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    }
    ~CairoImage() {
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(surface);
    }
    CairoImage(const CairoImage&) = delete;
    CairoImage& operator=(const CairoImage&) = delete;
};

// A cairo canvas the size of one of ours.
struct CairoCanvas {
    std::vector<uint32_t> data;
    int width, height;
    cairo_surface_t* surface;
    cairo_t* cr;

    CairoCanvas(int w, int h) : data(size_t(w) * size_t(h)), width(w), height(h) {
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(data.data()),
                                                      CAIRO_FORMAT_ARGB32, w, h, w * 4);
        cr = cairo_create(surface);
    }
    ~CairoCanvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    // Draws a picture with its top-left corner at (x, y): SOURCE for a first
    // layer (cleared around it), OVER otherwise.
    void Blit(const CairoImage& img, int x, int y, bool first) {
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, -x, -y);
        cairo_pattern_set_matrix(img.pattern, &m);
        cairo_set_operator(cr, first ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, img.pattern);
        cairo_paint(cr);
    }
    // The needle's picture pixel (px, py) on canvas pixel (x, y), turned
    // clockwise by degrees about their centres, bilinear, OVER.
    void Needle(const CairoImage& img, int px, int py, int x, int y, double degrees) {
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, x + 0.5, y + 0.5);
        cairo_matrix_rotate(&m, degrees * std::numbers::pi / 180);
        cairo_matrix_translate(&m, -(px + 0.5), -(py + 0.5));
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(img.pattern, &m);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, img.pattern);
        cairo_paint(cr);
    }
    // A picture at (x, y) through a mask at (0, 0), OVER.
    void Masked(const CairoImage& img, int x, int y, const CairoImage& mask) {
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, -x, -y);
        cairo_pattern_set_matrix(img.pattern, &m);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, img.pattern);
        cairo_mask(cr, mask.pattern);
    }
    void Clear() {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
    }
};

// The part of a needle picture that holds every texel not see-through, and
// its corner in the picture. Our needle loop samples only near those
// texels (NeedleImage's outline), so cairo is given only them too: the same
// pixels come out, and neither side pays for the see-through rest.
struct CutPicture {
    Bitmap bitmap;
    int x = 0, y = 0;
};

CutPicture CutToVisible(const Bitmap& b) {
    int x0 = b.width, y0 = b.height, x1 = 0, y1 = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y)[3] != 0) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    if (x0 >= x1) return {Bitmap::Make(1, 1), 0, 0};  // nothing shows: one see-through texel
    CutPicture cut{Bitmap::Make(x1 - x0, y1 - y0), x0, y0};
    for (int y = y0; y < y1; ++y) std::memcpy(cut.bitmap.row(y - y0), b.at(x0, y), size_t(x1 - x0) * 4);
    return cut;
}

// A placed gauge drawn by cairo from the poses the panel last drew it in:
// the same layers, pictures and places; needles cut to their visible texels.
class CairoGauge {
public:
    explicit CairoGauge(const PlacedGauge& g) : g_(g), canvas_(g.canvas.width, g.canvas.height) {
        for (const panel::ElementState* s : g.elements) {
            const bool needle = s->element->element_type == ELEMENT_TYPE_NEEDLE;
            std::vector<std::unique_ptr<CairoImage>> images;
            std::pair<int, int> corner{0, 0};
            for (const Bitmap* b : s->bitmaps) {
                if (needle) {
                    const CutPicture cut = CutToVisible(*b);
                    images.push_back(std::make_unique<CairoImage>(cut.bitmap, CAIRO_FILTER_BILINEAR));
                    corner = {cut.x, cut.y};
                } else {
                    images.push_back(std::make_unique<CairoImage>(*b, CAIRO_FILTER_NEAREST));
                }
            }
            images_.push_back(std::move(images));
            corners_.push_back(corner);
        }
    }

    void Draw() {
        bool first = true;
        for (size_t i = 0; i < g_.elements.size(); ++i) {
            const panel::ElementState& s = *g_.elements[i];
            const panel::DrawPose& p = s.drawn;
            const int type = s.element->element_type;
            const bool blit = type == ELEMENT_TYPE_STATIC_IMAGE || type == ELEMENT_TYPE_SLIDER || type == ELEMENT_TYPE_ICON;
            if (first && !(blit && p.visible)) canvas_.Clear();
            if (p.visible) {
                if (blit)
                    canvas_.Blit(*images_[i][p.image], p.x, p.y, first);
                else if (type == ELEMENT_TYPE_NEEDLE)
                    canvas_.Needle(*images_[i][0], p.pivot_x - corners_[i].first, p.pivot_y - corners_[i].second, p.x,
                                   p.y, p.angle);
                else if (type == ELEMENT_TYPE_MOVING_IMAGE)
                    canvas_.Masked(*images_[i][0], p.x, p.y, *images_[i][1]);
            }
            first = false;
        }
        cairo_surface_flush(canvas_.surface);
    }

    // Largest channel difference from the panel's canvas, and how many
    // pixels differ at all.
    std::pair<int, int> Difference() const {
        int worst = 0, pixels = 0;
        for (int y = 0; y < canvas_.height; ++y)
            for (int x = 0; x < canvas_.width; ++x) {
                const uint32_t c = canvas_.data[size_t(y) * size_t(canvas_.width) + size_t(x)];
                const uint8_t theirs[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
                const uint8_t* ours = g_.canvas.at(x, y);
                int d = 0;
                for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(ours[k]) - int(theirs[k])));
                worst = std::max(worst, d);
                pixels += d != 0;
            }
        return {worst, pixels};
    }

private:
    const PlacedGauge& g_;
    CairoCanvas canvas_;
    std::vector<std::vector<std::unique_ptr<CairoImage>>> images_;
    std::vector<std::pair<int, int>> corners_;  // of each needle's cut picture
};

// ------------------------------------------------------------------ timing

using Clock = std::chrono::steady_clock;

// One side of a comparison: an operation and how many times a sample runs it.
struct Side {
    explicit Side(std::function<void()> f) : op(std::move(f)) {}
    std::function<void()> op;
    int reps = 1;
    std::vector<double> us;  // per operation, one sample per round

    // Enough repetitions that a sample takes about `target` seconds.
    void Calibrate(double target) {
        op();
        int n = 0;
        const auto t0 = Clock::now();
        double elapsed = 0;
        while (elapsed < target / 4 || n < 3) {
            op();
            ++n;
            elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        reps = std::max(1, int(std::lround(n * target / elapsed)));
    }
    void Sample() {
        const auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i) op();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / reps);
    }
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median over rounds of ours / theirs, sample by sample.
double MedianRatio(const Side& ours, const Side& theirs) {
    std::vector<double> r;
    for (size_t i = 0; i < ours.us.size() && i < theirs.us.size(); ++i) r.push_back(ours.us[i] / theirs.us[i]);
    return Median(r);
}

// A row of the table: one figure per repetition.
struct Row {
    Row(const char* k, const char* w, const char* a, double g, std::string missed, Side* o = nullptr, Side* t = nullptr)
        : key(k), what(w), against(a), goal(g), if_missed(std::move(missed)), ours(o), theirs(t) {}
    const char* key;    // JSON field, or empty for a row printed only
    const char* what;   // table row
    const char* against;
    double goal;        // at most this ratio; 0 for none
    std::string if_missed;
    Side* ours;         // drawing rows: the sides; null for the flight's rows
    Side* theirs;
    std::vector<double> ratios, ours_us, theirs_us;  // one per repetition

    void Add(double ratio, double ours_time, double theirs_time) {
        ratios.push_back(ratio);
        ours_us.push_back(ours_time);
        theirs_us.push_back(theirs_time);
    }
};

// ------------------------------------------------------- the demo flight

// The first demo flight as `make demo` flies it: the twin-engine panel
// through its sortie, a frame every 1/fps seconds from 0.
struct Flight {
    std::string layout_path = std::string(SOURCE_DIR) + "/panels/kestrin.json";
    std::string scenario = std::string(SOURCE_DIR) + "/flights/kestrin_sortie.json";
    panel::Layout layout;
    std::filesystem::path dir;
    std::string modules;  // a folder with a copy of Kestrin.gau for this process's panels
    std::string yuv;      // the frames as panelhost video pipes them
    double fps = 25, to = 0;
    uint64_t frames = 0;

    bool Prepare(const std::filesystem::path& bench_dir, double rate, double until, std::string* err) {
        dir = bench_dir;
        fps = rate;
        if (!panel::LoadLayout(layout_path, &layout, err)) return false;
        auto s = panel::Scenario::Load(scenario, panel::Dictionary::Builtin(), err);
        if (!s) return false;
        to = until > 0 ? std::min(until, s->duration()) : s->duration();
        frames = uint64_t(std::floor(to * fps + 1e-9)) + 1;
        const std::filesystem::path folder = dir / "demo_flight_modules";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::filesystem::copy_file(KESTRIN_GAU, folder / "Kestrin.gau", std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return (*err = "cannot copy " + std::string(KESTRIN_GAU) + " to " + folder.string() + ": " + ec.message(), false);
        modules = folder.string();
        yuv = (dir / "demo_flight.yuv").string();
        return true;
    }

    // Opens a panel on the flight; the scenario is loaded anew with it.
    bool Open(panel::PanelRun* run, std::unique_ptr<panel::Scenario>* s, std::string* err) const {
        *s = panel::Scenario::Load(scenario, panel::Dictionary::Builtin(), err);
        return *s && run->Open(layout, modules, err) && run->SetSource(s->get(), err);
    }

    // Every frame, converted as panelhost video converts it, to one file.
    bool WriteYuv(std::string* err) const {
        panel::PanelRun run;
        std::unique_ptr<panel::Scenario> s;
        panel::YuvFrame frame;
        if (!Open(&run, &s, err) || !frame.Make(layout.width, layout.height, err)) return false;
        std::FILE* f = std::fopen(yuv.c_str(), "wb");
        if (!f) return (*err = yuv + ": cannot be written", false);
        bool ok = true;
        for (uint64_t i = 0; i < frames && ok; ++i) {
            run.RunUntil(double(i) / fps);
            const Bitmap& image = run.Compose();
            if (i == 0) frame.Convert(image);
            for (const panel::Rect& box : run.changed_boxes()) frame.Convert(image, box);
            ok = std::fwrite(frame.planes().data(), 1, frame.planes().size(), f) == frame.planes().size();
        }
        ok = std::fclose(f) == 0 && ok;
        return ok || (*err = yuv + ": cannot be written", false);
    }
    void RemoveYuv() const {
        std::error_code ec;
        std::filesystem::remove(yuv, ec);
    }
};

struct ComposeTimes {
    double compose_us = 0, memcpy_us = 0;  // summed over the frames
    double pixels = 0, boxes = 0;          // laid, summed over the frames
    uint64_t frames = 0;
    bool same_boxes = true;                // as the boxes given
};

// This thread's CPU time in microseconds: a compose of 100 us is often cut
// by other processes on a busy machine, and their time is not its own.
double ThreadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

// Runs the flight, timing (in this thread's CPU time) each frame's Compose
// and, in a random order with it, a memcpy of the same boxes' rows from one
// panel-sized bitmap to another: the least any compose must do. Without
// boxes given, times the Compose alone and records the boxes it laid.
bool TimeCompose(const Flight& f, const std::vector<std::vector<panel::Rect>>* given,
                 std::vector<std::vector<panel::Rect>>* record, std::mt19937& rng, ComposeTimes* out, std::string* err) {
    panel::PanelRun run;
    std::unique_ptr<panel::Scenario> s;
    if (!f.Open(&run, &s, err)) return false;
    Bitmap from = Bitmap::Make(f.layout.width, f.layout.height), to = Bitmap::Make(f.layout.width, f.layout.height);
    for (uint64_t i = 0; i < f.frames; ++i) {
        run.RunUntil(double(i) / f.fps);
        const std::vector<panel::Rect>* boxes = given ? &(*given)[i] : nullptr;
        auto copy = [&] {
            const double t0 = ThreadMicros();
            for (const panel::Rect& b : *boxes)
                for (int y = b.y; y < b.y + b.height; ++y)
                    std::memcpy(to.row(y) + size_t(b.x) * 4, from.row(y) + size_t(b.x) * 4, size_t(b.width) * 4);
            Escape(to.pixels.data());
            out->memcpy_us += ThreadMicros() - t0;
        };
        const bool copy_first = boxes && (rng() & 1);
        if (copy_first) copy();
        const double t0 = ThreadMicros();
        Escape(run.Compose().pixels.data());
        out->compose_us += ThreadMicros() - t0;
        if (boxes && !copy_first) copy();
        const std::vector<panel::Rect>& laid = run.changed_boxes();
        if (record) record->push_back(laid);
        if (boxes && laid != *boxes) out->same_boxes = false;
        for (const panel::Rect& b : laid) out->pixels += double(b.width) * b.height;
        out->boxes += double(laid.size());
        ++out->frames;
    }
    return true;
}

struct VideoTimes {
    double ours_s = 0, theirs_s = 0;      // wall-clock time
    double ours_cpu = 0, theirs_cpu = 0;  // user and system time of the process and its children
    bool same_bytes = false;
};

// Runs a shell command; its wall-clock time and the CPU time of everything
// it started.
bool Timed(const std::string& cmd, double* wall, double* cpu) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    const auto t0 = Clock::now();
    const int status = std::system(cmd.c_str());
    *wall = std::chrono::duration<double>(Clock::now() - t0).count();
    getrusage(RUSAGE_CHILDREN, &after);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    *cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// panelhost video of the flight, and ffmpeg alone encoding the same frames
// from YUV with the settings panelhost video gives it, in a random order.
bool TimeVideo(const Flight& f, std::mt19937& rng, VideoTimes* out, std::string* err) {
    char rate[32], to[32];
    std::snprintf(rate, sizeof rate, "%.10g", f.fps);
    std::snprintf(to, sizeof to, "%.17g", f.to);
    const std::string ours_mp4 = (f.dir / "demo_flight_panelhost.mp4").string();
    const std::string theirs_mp4 = (f.dir / "demo_flight_ffmpeg.mp4").string();
    const std::string ours = std::string(PANELHOST) + " video --panel " + f.layout_path + " --scenario " + f.scenario +
                             " --modules " + MODULE_DIR + " --fps " + rate + " --to " + to + " -o " + ours_mp4 +
                             " 2>/dev/null";
    const std::string theirs = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt yuv420p -s " +
                               std::to_string(f.layout.width) + "x" + std::to_string(f.layout.height) + " -r " + rate +
                               " -i " + f.yuv + " -an -c:v libx264 -preset ultrafast -crf 18 -pix_fmt yuv420p " +
                               "-movflags +faststart " + theirs_mp4;
    const bool ours_first = rng() & 1;
    for (int k = 0; k < 2; ++k) {
        const bool run_ours = (k == 0) == ours_first;
        if (!Timed(run_ours ? ours : theirs, run_ours ? &out->ours_s : &out->theirs_s,
                   run_ours ? &out->ours_cpu : &out->theirs_cpu))
            return (*err = "failed: " + (run_ours ? ours : theirs), false);
    }
    out->same_bytes = FileBytes(ours_mp4) == FileBytes(theirs_mp4);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 101;
    double demo_fps = 25, video_to = 0;
    std::string json_path = RENDER_COMPARE_JSON;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--fps" && i + 1 < argc) {
            demo_fps = std::clamp(std::atof(argv[++i]), 1.0, 240.0);
        } else if (a == "--video-to" && i + 1 < argc) {
            video_to = std::max(0.0, std::atof(argv[++i]));
        } else if (a == "--json" && i + 1 < argc) {
            json_path = argv[++i];
        } else {
            std::fprintf(stderr, "usage: render_compare [--rounds N] [--fps N] [--video-to SECONDS] [--json PATH]\n");
            return 2;
        }
    }

    // Two panels, each with its own copy of Kestrin.gau (a module's static
    // data belongs to one panel): the airspeed gauge alone, and all 22.
    std::string err;
    const std::filesystem::path copy = std::filesystem::path(json_path).parent_path() / "Kestrin-whole-panel.gau";
    std::error_code ec;
    std::filesystem::create_directories(copy.parent_path(), ec);
    std::filesystem::copy_file(KESTRIN_GAU, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "render_compare: cannot copy %s to %s: %s\n", KESTRIN_GAU, copy.c_str(),
                     ec.message().c_str());
        return 1;
    }
    panel::Panel one, whole;
    panel::Module* m1 = one.LoadModule(KESTRIN_GAU, &err);
    panel::Module* m2 = m1 ? whole.LoadModule(copy.string(), &err) : nullptr;
    PlacedGauge* airspeed = m2 ? one.Place(m1, "Airspeed", &err) : nullptr;
    std::vector<PlacedGauge*> gauges;
    if (airspeed)
        for (const auto& entry : m2->gauges()) {
            PlacedGauge* g = whole.Place(m2, entry.name, &err);
            if (!g) break;
            gauges.push_back(g);
        }
    if (!airspeed || gauges.size() != m2->gauges().size() || gauges.size() != 22) {
        std::fprintf(stderr, "render_compare: %s\n", err.empty() ? "Kestrin.gau does not hold 22 gauges" : err.c_str());
        return 1;
    }

    // The whole panel in a set-up state, settled, so that a frame in which
    // no variable changes changes nothing.
    const std::pair<uint32_t, double> setup[] = {
        {61, 180}, {291, 8388606}, {292, 150}, {297, 4194303}, {298, 150}, {293, 8388606}, {294, 60},
        {299, 2097151}, {300, 60}, {289, 6291454}, {290, 90}, {383, 8388606}, {384, 90}, {416, 635.67},
        {455, 600}, {417, 671.67}, {456, 650}, {148, 16386}, {183, 20000}, {152, 20000}, {187, 25000},
        {135, 2750}, {154, 65535}, {170, 2400}, {189, 65535}, {322, 8000}, {320, 16000}, {321, 24000},
        {353, 5}, {394, 0}, {433, 1500}, {73, 1000}, {341, 15}, {64, 6144}, {65, 600}, {79, 3}};
    for (const auto& [token, value] : setup) whole.variables().Set(token, value);
    size_t frames = 0;
    whole.Settle(100000, &frames);

    // ---- The airspeed frame: the panel's frame drawn whole (the gauge's
    // callback, update, face and needle) against cairo drawing the face and
    // the needle in the pose the frame drew it. The airspeed sweeps 60 to
    // 300 knots and back, so the needle keeps turning.
    PlacedGauge& a = *airspeed;
    std::vector<double> knots;
    for (double k = 60; k < 300; k += 2.5) knots.push_back(k);
    for (double k = 300; k > 60; k -= 2.5) knots.push_back(k);
    size_t knot = 0;
    CairoGauge cairo_airspeed(a);
    int frame_worst = 0, frame_pixels = 0;
    for (size_t i = 0; i < knots.size() * 2; ++i) {
        one.variables().Set(61, knots[knot++ % knots.size()]);
        one.Invalidate(&a);
        one.Update();
        cairo_airspeed.Draw();
        const auto [worst, pixels] = cairo_airspeed.Difference();
        frame_worst = std::max(frame_worst, worst);
        frame_pixels = std::max(frame_pixels, pixels);
    }
    Side frame_ours([&] {
        one.variables().Set(61, knots[knot++ % knots.size()]);
        one.Invalidate(&a);
        one.Update();
        Escape(a.canvas.pixels.data());
    });
    // Cairo draws the face and the needle in the directions the frames drew.
    std::vector<double> frame_angles;
    for (size_t i = 0; i < knots.size(); ++i) {
        one.variables().Set(61, knots[knot++ % knots.size()]);
        one.Update();
        frame_angles.push_back(a.elements[1]->drawn.angle);
    }
    CairoCanvas frame_canvas(a.canvas.width, a.canvas.height);
    const CairoImage face_image(*a.elements[0]->bitmaps[0], CAIRO_FILTER_NEAREST);
    const CutPicture airspeed_cut = CutToVisible(*a.elements[1]->bitmaps[0]);
    const CairoImage airspeed_needle(airspeed_cut.bitmap, CAIRO_FILTER_BILINEAR);
    const panel::DrawPose face_pose = a.elements[0]->drawn, needle_pose = a.elements[1]->drawn;
    size_t angle = 0;
    Side frame_cairo([&] {
        frame_canvas.Blit(face_image, face_pose.x, face_pose.y, true);
        frame_canvas.Needle(airspeed_needle, needle_pose.pivot_x - airspeed_cut.x, needle_pose.pivot_y - airspeed_cut.y,
                            needle_pose.x, needle_pose.y,
                            frame_angles[angle++ % frame_angles.size()]);
        cairo_surface_flush(frame_canvas.surface);
    });
    // The same frame as the panel runs it: only the needle's old and new
    // boxes drawn again.
    Side frame_partial([&] {
        one.variables().Set(61, knots[knot++ % knots.size()]);
        one.Update();
        Escape(a.canvas.pixels.data());
    });

    // ---- The needle alone, at 16 directions, over the face.
    const panel::ElementState& needle_state = *a.elements[1];
    const panel::DrawPose np = needle_state.drawn;
    Bitmap needle_canvas = a.canvas;
    CairoCanvas needle_cairo(a.canvas.width, a.canvas.height);
    const CutPicture needle_cut = CutToVisible(*needle_state.bitmaps[0]);
    CairoImage needle_image(needle_cut.bitmap, CAIRO_FILTER_BILINEAR);
    Side needle_ours([&] {
        for (int d = 0; d < 16; ++d)
            panel::DrawNeedle(needle_canvas, needle_canvas.bounds(), needle_state.needle,
                              {np.pivot_x, np.pivot_y, np.x, np.y, d * 22.5});
        Escape(needle_canvas.pixels.data());
    });
    Side needle_cairo_side([&] {
        for (int d = 0; d < 16; ++d)
            needle_cairo.Needle(needle_image, np.pivot_x - needle_cut.x, np.pivot_y - needle_cut.y, np.x, np.y, d * 22.5);
        cairo_surface_flush(needle_cairo.surface);
    });

    // ---- The 22 backgrounds, each the first layer of its cleared canvas;
    // and the memcpy of their bytes.
    struct Background {
        const Bitmap* bitmap;
        const panel::ImageRuns* runs;
        int x, y;
        Bitmap canvas;
        std::unique_ptr<CairoCanvas> cairo;
        std::unique_ptr<CairoImage> image;
        std::vector<uint8_t> copy;
    };
    std::vector<Background> backgrounds;
    double background_bytes = 0;
    for (PlacedGauge* g : gauges) {
        const panel::ElementState& s = *g->elements[0];
        Background b{s.bitmaps[0], &s.runs[0], s.element->position.x, s.element->position.y,
                     Bitmap::Make(g->canvas.width, g->canvas.height),
                     std::make_unique<CairoCanvas>(g->canvas.width, g->canvas.height),
                     std::make_unique<CairoImage>(*s.bitmaps[0], CAIRO_FILTER_NEAREST),
                     std::vector<uint8_t>(s.bitmaps[0]->pixels.size())};
        background_bytes += double(b.copy.size());
        backgrounds.push_back(std::move(b));
    }
    Side backgrounds_ours([&] {
        for (Background& b : backgrounds) {
            panel::ClearAndBlit(b.canvas, b.canvas.bounds(), *b.bitmap, *b.runs, b.x, b.y);
            Escape(b.canvas.pixels.data());
        }
    });
    Side backgrounds_cairo([&] {
        for (Background& b : backgrounds) {
            b.cairo->Blit(*b.image, b.x, b.y, true);
            cairo_surface_flush(b.cairo->surface);
        }
    });
    Side backgrounds_memcpy([&] {
        for (Background& b : backgrounds) {
            std::memcpy(b.copy.data(), b.bitmap->pixels.data(), b.copy.size());
            Escape(b.copy.data());
        }
    });
    // The same backgrounds drawn over what the canvas holds: our run blit
    // against cairo's OVER.
    Side over_ours([&] {
        for (Background& b : backgrounds) {
            panel::BlitRuns(b.canvas, b.canvas.bounds(), *b.bitmap, *b.runs, b.x, b.y);
            Escape(b.canvas.pixels.data());
        }
    });
    Side over_cairo([&] {
        for (Background& b : backgrounds) {
            b.cairo->Blit(*b.image, b.x, b.y, false);
            cairo_surface_flush(b.cairo->surface);
        }
    });

    // ---- A full frame of every Kestrin gauge: each gauge's callback and
    // update, and every gauge drawn whole; against cairo drawing every gauge
    // in the same poses, and the memcpy of every canvas's bytes. And an idle
    // frame: nothing changed, nothing drawn.
    std::vector<std::unique_ptr<CairoGauge>> cairo_panel;
    std::vector<std::vector<uint8_t>> panel_copies;
    double panel_bytes = 0;
    for (PlacedGauge* g : gauges) {
        cairo_panel.push_back(std::make_unique<CairoGauge>(*g));
        panel_copies.emplace_back(g->canvas.pixels.size());
        panel_bytes += double(g->canvas.pixels.size());
    }
    Side panel_ours([&] {
        for (PlacedGauge* g : gauges) whole.Invalidate(g);
        whole.Update();
        Escape(gauges[0]->canvas.pixels.data());
    });
    Side panel_cairo([&] {
        for (auto& c : cairo_panel) c->Draw();
    });
    Side panel_memcpy([&] {
        for (size_t i = 0; i < gauges.size(); ++i) {
            std::memcpy(panel_copies[i].data(), gauges[i]->canvas.pixels.data(), panel_copies[i].size());
            Escape(panel_copies[i].data());
        }
    });
    Side idle_ours([&] {
        whole.Update();
        Escape(gauges[0]->canvas.pixels.data());
    });
    // How far cairo's pictures of the panel lie from ours.
    panel_ours.op();
    int panel_worst = 0, panel_pixels = 0;
    for (auto& c : cairo_panel) {
        c->Draw();
        const auto [worst, pixels] = c->Difference();
        panel_worst = std::max(panel_worst, worst);
        panel_pixels += pixels;
    }
    // The idle frame must draw nothing: counted, not assumed.
    uint64_t drawn_before = 0, drawn_after = 0;
    for (PlacedGauge* g : gauges) drawn_before += g->whole_draws + g->partial_draws;
    idle_ours.op();
    for (PlacedGauge* g : gauges) drawn_after += g->whole_draws + g->partial_draws;

    Side* sides[] = {&frame_ours,     &frame_cairo,       &frame_partial,      &needle_ours,
                     &needle_cairo_side, &backgrounds_ours, &backgrounds_cairo, &backgrounds_memcpy,
                     &over_ours,      &over_cairo,        &panel_ours,         &panel_cairo,
                     &panel_memcpy,   &idle_ours};
    for (Side* s : sides) s->Calibrate(0.002);
    // Each round: the cases, each case's sides back to back, cases and
    // sides shuffled anew.
    std::vector<std::vector<Side*>> groups = {
        {&frame_ours, &frame_cairo, &frame_partial},
        {&needle_ours, &needle_cairo_side},
        {&backgrounds_ours, &backgrounds_cairo, &backgrounds_memcpy},
        {&over_ours, &over_cairo},
        {&panel_ours, &panel_cairo, &panel_memcpy, &idle_ours},
    };
    std::mt19937 rng(20240521);

    // What stands in the way of a goal the figures miss.
    const bool plain = std::strcmp(panel::NeedleLoopName(), "plain") == 0;
    const std::string needle_cost =
        plain ? "this build filters needles with the plain C++ loop, which takes about twice the SSE2 loop's time"
              : "the filter's work: four taps and a blend for every pixel within the needle's outline";
    const std::string frame_cost = "the frame is the face's copy, a memcpy of the canvas, plus the needle: " + needle_cost;
    std::vector<Row> rows = {
        {"frame_vs_cairo", "airspeed frame, drawn whole", "cairo", 0.3, frame_cost, &frame_ours, &frame_cairo},
        {"", "airspeed frame, as the panel runs it", "cairo", 0, "", &frame_partial, &frame_cairo},
        {"needle_vs_cairo", "needle alone, 16 directions", "cairo", 0.5, needle_cost, &needle_ours, &needle_cairo_side},
        {"backgrounds_vs_cairo", "22 backgrounds, first layer", "cairo", 0, "", &backgrounds_ours, &backgrounds_cairo},
        {"backgrounds_vs_memcpy", "22 backgrounds, first layer", "memcpy", 1.5,
         "a first layer writes its whole canvas, cleared around a narrower background, where memcpy copies only "
         "the backgrounds' bytes",
         &backgrounds_ours, &backgrounds_memcpy},
        {"", "22 backgrounds, over the canvas", "cairo", 0, "", &over_ours, &over_cairo},
        {"", "full frame of the 22 gauges", "cairo", 0, "", &panel_ours, &panel_cairo},
        {"panel_vs_memcpy", "full frame of the 22 gauges", "memcpy", 0, "", &panel_ours, &panel_memcpy},
        {"idle_vs_full", "idle frame of the 22 gauges", "full frame", 0.05,
         "the 22 gauge callbacks and element updates, which run every frame whether or not anything changed",
         &idle_ours, &panel_ours},
        {"compose_vs_memcpy_changed", "compose, per frame, CPU time", "memcpy", 3.0,
         "most changed pixels belong to scaled gauges, about 40 SSE2 instructions each (4 taps down 1.1 to 1.5 source "
         "pixels, 4 along), where memcpy moves 64 bytes an instruction; see docs/performance.md"},
        {"video_vs_encoder", "panelhost video of the demo flight", "ffmpeg", 1.5,
         "our frames and ffmpeg's encoding share the machine's cores; see docs/performance.md"},
    };
    Row& compose_row = rows[rows.size() - 2];
    Row& video_row = rows[rows.size() - 1];

    // The demo flight, on a panel of its own with a copy of the module of
    // its own, made anew for every run through it.
    Flight flight;
    if (!flight.Prepare(std::filesystem::path(json_path).parent_path(), demo_fps, video_to, &err)) {
        std::fprintf(stderr, "render_compare: %s\n", err.c_str());
        return 1;
    }
    std::vector<std::vector<panel::Rect>> boxes;  // per frame, as the first run laid them
    ComposeTimes first;
    if (!TimeCompose(flight, nullptr, &boxes, rng, &first, &err) || !flight.WriteYuv(&err)) {
        std::fprintf(stderr, "render_compare: %s\n", err.c_str());
        return 1;
    }
    ComposeTimes compose_last;
    VideoTimes video_last;
    bool same_boxes = true, same_video = true;

    constexpr int kRepetitions = 3;
    for (int rep = 0; rep < kRepetitions; ++rep) {
        int parts[3] = {0, 1, 2};
        std::shuffle(std::begin(parts), std::end(parts), rng);
        for (int part : parts) {
            if (part == 0) {
                for (Side* side : sides) side->us.clear();
                for (int r = 0; r < rounds; ++r) {
                    std::shuffle(groups.begin(), groups.end(), rng);
                    for (auto& group : groups) {
                        std::shuffle(group.begin(), group.end(), rng);
                        for (Side* side : group) side->Sample();
                    }
                }
                for (Row& row : rows)
                    if (row.ours) row.Add(MedianRatio(*row.ours, *row.theirs), Median(row.ours->us), Median(row.theirs->us));
            } else if (part == 1) {
                ComposeTimes t;
                if (!TimeCompose(flight, &boxes, nullptr, rng, &t, &err)) {
                    std::fprintf(stderr, "render_compare: %s\n", err.c_str());
                    return 1;
                }
                same_boxes = same_boxes && t.same_boxes;
                compose_row.Add(t.compose_us / t.memcpy_us, t.compose_us / double(t.frames), t.memcpy_us / double(t.frames));
                compose_last = t;
            } else {
                VideoTimes t;
                if (!TimeVideo(flight, rng, &t, &err)) {
                    std::fprintf(stderr, "render_compare: %s\n", err.c_str());
                    return 1;
                }
                same_video = same_video && t.same_bytes;
                video_row.Add(t.ours_s / t.theirs_s, t.ours_s * 1e6, t.theirs_s * 1e6);
                video_last = t;
            }
        }
    }
    flight.RemoveYuv();

    std::printf("Drawing against cairo %s and memcpy: %d rounds, random order, %d repetitions; needle loop: %s;\n"
                "scaling loop: %s\n",
                cairo_version_string(), rounds, kRepetitions, panel::NeedleLoopName(), panel::Scaler::LoopName());
    std::printf("%-38s %12s %12s  %-10s %8s  %-17s %6s\n", "case", "ours (us)", "theirs (us)", "theirs", "ratio",
                "repetitions", "goal");
    nlohmann::ordered_json out, repetitions;
    std::vector<std::string> notes;
    for (const Row& r : rows) {
        const double ratio = Median(r.ratios);
        char goal[32] = "", each[64] = "";
        if (r.goal > 0) std::snprintf(goal, sizeof goal, "<= %.2f", r.goal);
        for (double x : r.ratios) std::snprintf(each + std::strlen(each), sizeof each - std::strlen(each), "%s%.3f", each[0] ? " " : "", x);
        std::printf("%-38s %12.2f %12.2f  %-10s %8.3f  %-17s %6s%s\n", r.what, Median(r.ours_us), Median(r.theirs_us),
                    r.against, ratio, each, goal, r.goal > 0 ? (ratio <= r.goal ? "  met" : "  NOT MET") : "");
        if (r.key[0]) {
            out[r.key] = ratio;
            repetitions[r.key] = r.ratios;
        }
        if (r.goal > 0 && ratio > r.goal)
            notes.push_back(std::string(r.key) + " not met: " + r.if_missed + "; figures also move with the load on the machine");
    }
    out["repetitions"] = repetitions;
    std::printf("\nbytes: backgrounds %.0f, panel canvases %.0f\n", background_bytes, panel_bytes);
    std::printf("same pixels: the airspeed frame differs from cairo's by at most %d levels on at most %d of %d pixels;\n"
                "             the whole panel by at most %d levels on %d pixels (the filters' rounding)\n",
                frame_worst, frame_pixels, a.canvas.width * a.canvas.height, panel_worst, panel_pixels);
    std::printf("idle frame: %s\n", drawn_after == drawn_before ? "no gauge drawn" : "SOME GAUGE WAS DRAWN");
    const double panel_pixels_total = double(flight.layout.width) * flight.layout.height;
    std::printf("demo flight (%s, %s, %.10g frames a second, %llu frames): per frame %.0f changed pixels (%.1f%% of the "
                "panel) in %.1f boxes;\n  the same boxes in every run: %s\n",
                flight.layout_path.c_str(), flight.scenario.c_str(), flight.fps,
                static_cast<unsigned long long>(flight.frames), compose_last.pixels / double(compose_last.frames),
                100 * compose_last.pixels / double(compose_last.frames) / panel_pixels_total,
                compose_last.boxes / double(compose_last.frames), same_boxes ? "yes" : "NO");
    std::printf("video: panelhost video %.1f frames a second (%.2f s, %.2f s of CPU), ffmpeg alone from YUV %.1f (%.2f s, "
                "%.2f s of CPU);\n  CPU ours over ffmpeg's: %.3f; the same MP4 bytes: %s\n",
                double(flight.frames) / video_last.ours_s, video_last.ours_s, video_last.ours_cpu,
                double(flight.frames) / video_last.theirs_s, video_last.theirs_s, video_last.theirs_cpu,
                video_last.ours_cpu / video_last.theirs_cpu, same_video ? "yes" : "NO");
    for (const std::string& n : notes) std::printf("note: %s\n", n.c_str());

    std::ofstream f(json_path);
    f << out.dump(2) << "\n";
    if (!f) {
        std::fprintf(stderr, "render_compare: cannot write %s\n", json_path.c_str());
        return 1;
    }
    std::printf("written: %s\n", json_path.c_str());
    return 0;
}
