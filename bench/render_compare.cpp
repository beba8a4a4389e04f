// Our drawing against cairo drawing the very same pixels, and against a
// plain memcpy of the same bytes, in one process and interleaved: every
// round times each case once per side, the order of the sides alternating
// from round to round, so that load from other processes falls on both. It
// prints the medians and the median of the per-round ratios (ours over
// theirs), and writes the ratios to a JSON file. Figures only: nothing here
// asserts a time.
//
//   render_compare [--rounds N] [--json PATH]
#include <cairo.h>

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
#include <string>
#include <vector>

#include "draw/needle.h"
#include "draw/raster.h"
#include "panel/panel.h"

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

// A placed gauge drawn by cairo from the poses the panel last drew it in:
// the same layers, pictures and places.
class CairoGauge {
public:
    explicit CairoGauge(const PlacedGauge& g) : g_(g), canvas_(g.canvas.width, g.canvas.height) {
        for (const panel::ElementState* s : g.elements) {
            const bool needle = s->element->element_type == ELEMENT_TYPE_NEEDLE;
            std::vector<std::unique_ptr<CairoImage>> images;
            for (const Bitmap* b : s->bitmaps)
                images.push_back(std::make_unique<CairoImage>(*b, needle ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST));
            images_.push_back(std::move(images));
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
                    canvas_.Needle(*images_[i][0], p.pivot_x, p.pivot_y, p.x, p.y, p.angle);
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

struct Comparison {
    const char* key;    // JSON field, or empty for a row printed only
    const char* what;   // table row
    Side* ours;
    Side* theirs;
    const char* against;
    double goal;        // at most this ratio; 0 for none
    std::string if_missed;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 101;
    std::string json_path = RENDER_COMPARE_JSON;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--json" && i + 1 < argc) {
            json_path = argv[++i];
        } else {
            std::fprintf(stderr, "usage: render_compare [--rounds N] [--json PATH]\n");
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
        one.Frame();
        cairo_airspeed.Draw();
        const auto [worst, pixels] = cairo_airspeed.Difference();
        frame_worst = std::max(frame_worst, worst);
        frame_pixels = std::max(frame_pixels, pixels);
    }
    Side frame_ours([&] {
        one.variables().Set(61, knots[knot++ % knots.size()]);
        one.Invalidate(&a);
        one.Frame();
        Escape(a.canvas.pixels.data());
    });
    // Cairo draws the face and the needle in the directions the frames drew.
    std::vector<double> frame_angles;
    for (size_t i = 0; i < knots.size(); ++i) {
        one.variables().Set(61, knots[knot++ % knots.size()]);
        one.Frame();
        frame_angles.push_back(a.elements[1]->drawn.angle);
    }
    CairoCanvas frame_canvas(a.canvas.width, a.canvas.height);
    const CairoImage face_image(*a.elements[0]->bitmaps[0], CAIRO_FILTER_NEAREST);
    const CairoImage airspeed_needle(*a.elements[1]->bitmaps[0], CAIRO_FILTER_BILINEAR);
    const panel::DrawPose face_pose = a.elements[0]->drawn, needle_pose = a.elements[1]->drawn;
    size_t angle = 0;
    Side frame_cairo([&] {
        frame_canvas.Blit(face_image, face_pose.x, face_pose.y, true);
        frame_canvas.Needle(airspeed_needle, needle_pose.pivot_x, needle_pose.pivot_y, needle_pose.x, needle_pose.y,
                            frame_angles[angle++ % frame_angles.size()]);
        cairo_surface_flush(frame_canvas.surface);
    });
    // The same frame as the panel runs it: only the needle's old and new
    // boxes drawn again.
    Side frame_partial([&] {
        one.variables().Set(61, knots[knot++ % knots.size()]);
        one.Frame();
        Escape(a.canvas.pixels.data());
    });

    // ---- The needle alone, at 16 directions, over the face.
    const panel::ElementState& needle_state = *a.elements[1];
    const panel::DrawPose np = needle_state.drawn;
    Bitmap needle_canvas = a.canvas;
    CairoCanvas needle_cairo(a.canvas.width, a.canvas.height);
    CairoImage needle_image(*needle_state.bitmaps[0], CAIRO_FILTER_BILINEAR);
    Side needle_ours([&] {
        for (int d = 0; d < 16; ++d)
            panel::DrawNeedle(needle_canvas, needle_canvas.bounds(), needle_state.needle,
                              {np.pivot_x, np.pivot_y, np.x, np.y, d * 22.5});
        Escape(needle_canvas.pixels.data());
    });
    Side needle_cairo_side([&] {
        for (int d = 0; d < 16; ++d) needle_cairo.Needle(needle_image, np.pivot_x, np.pivot_y, np.x, np.y, d * 22.5);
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
        whole.Frame();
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
        whole.Frame();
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
    // Each round: the cases in turn, each case's sides back to back, their
    // order turned round every round.
    std::vector<std::vector<Side*>> groups = {
        {&frame_ours, &frame_cairo, &frame_partial},
        {&needle_ours, &needle_cairo_side},
        {&backgrounds_ours, &backgrounds_cairo, &backgrounds_memcpy},
        {&over_ours, &over_cairo},
        {&panel_ours, &panel_cairo, &panel_memcpy, &idle_ours},
    };
    for (int r = 0; r < rounds; ++r)
        for (auto& group : groups) {
            const size_t n = group.size();
            for (size_t i = 0; i < n; ++i) group[(i + size_t(r)) % n]->Sample();
        }

    // What stands in the way of a goal the figures miss.
    const bool plain = std::strcmp(panel::NeedleLoopName(), "plain") == 0;
    const std::string needle_cost =
        plain ? "this build filters needles with the plain C++ loop, which takes about twice the SSE2 loop's time"
              : "the filter's work: four taps and a blend for every pixel within the needle's outline";
    const std::string frame_cost = "the frame is the face's copy, a memcpy of the canvas, plus the needle: " + needle_cost;
    const Comparison rows[] = {
        {"frame_vs_cairo", "airspeed frame, drawn whole", &frame_ours, &frame_cairo, "cairo", 0.5, frame_cost},
        {"", "airspeed frame, as the panel runs it", &frame_partial, &frame_cairo, "cairo", 0, ""},
        {"needle_vs_cairo", "needle alone, 16 directions", &needle_ours, &needle_cairo_side, "cairo", 0.5, needle_cost},
        {"backgrounds_vs_cairo", "22 backgrounds, first layer", &backgrounds_ours, &backgrounds_cairo, "cairo", 0, ""},
        {"backgrounds_vs_memcpy", "22 backgrounds, first layer", &backgrounds_ours, &backgrounds_memcpy, "memcpy", 1.5,
         "a first layer writes its whole canvas, cleared around a narrower background, where memcpy copies only "
         "the backgrounds' bytes"},
        {"", "22 backgrounds, over the canvas", &over_ours, &over_cairo, "cairo", 0, ""},
        {"", "full frame of the 22 gauges", &panel_ours, &panel_cairo, "cairo", 0, ""},
        {"panel_vs_memcpy", "full frame of the 22 gauges", &panel_ours, &panel_memcpy, "memcpy", 0, ""},
        {"idle_vs_full", "idle frame of the 22 gauges", &idle_ours, &panel_ours, "full frame", 0.05,
         "the 22 gauge callbacks and element updates, which run every frame whether or not anything changed"},
    };

    std::printf("Drawing against cairo %s and memcpy: %d rounds, interleaved; needle loop: %s\n", cairo_version_string(),
                rounds, panel::NeedleLoopName());
    std::printf("%-38s %12s %12s  %-10s %8s %6s\n", "case", "ours (us)", "theirs (us)", "theirs", "ratio", "goal");
    nlohmann::ordered_json out;
    std::vector<std::string> notes;
    for (const Comparison& c : rows) {
        const double ratio = MedianRatio(*c.ours, *c.theirs);
        char goal[32] = "";
        if (c.goal > 0) std::snprintf(goal, sizeof goal, "<= %.2f", c.goal);
        std::printf("%-38s %12.2f %12.2f  %-10s %8.3f %6s%s\n", c.what, Median(c.ours->us), Median(c.theirs->us),
                    c.against, ratio, goal, c.goal > 0 ? (ratio <= c.goal ? "  met" : "  NOT MET") : "");
        if (c.key[0]) out[c.key] = ratio;
        if (c.goal > 0 && ratio > c.goal)
            notes.push_back(std::string(c.key) + " not met: " + c.if_missed + "; figures also move with the load on the machine");
    }
    std::printf("\nbytes: backgrounds %.0f, panel canvases %.0f\n", background_bytes, panel_bytes);
    std::printf("same pixels: the airspeed frame differs from cairo's by at most %d levels on at most %d of %d pixels;\n"
                "             the whole panel by at most %d levels on %d pixels (the filters' rounding)\n",
                frame_worst, frame_pixels, a.canvas.width * a.canvas.height, panel_worst, panel_pixels);
    std::printf("idle frame: %s\n", drawn_after == drawn_before ? "no gauge drawn" : "SOME GAUGE WAS DRAWN");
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
