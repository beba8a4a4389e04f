// panelhost sheet: a contact sheet of every gauge of a module, each shown
// at its needles' low, middle and high readings and labelled with its name,
// on a neutral grey, for people to review the art at a glance. An overlay
// (a gauge whose background is mostly see-through, such as the bomb sight)
// is shown over a view of fields below, as it is seen over the simulator's
// view.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "commands.h"
#include "draw/bitmap.h"
#include "host_limits.h"
#include "panel/panel.h"
#include "call/watchdog.h"

namespace panelhost {
namespace {

// The readings shown: each needle's table from its lowest value to its highest.
constexpr const char* kPoseNames[] = {"low", "middle", "high"};
constexpr double kPoseFraction[] = {0, 0.5, 1};

struct Cell {
    std::string caption;
    panel::Bitmap canvas;
    bool over_ground = false;
};
struct Group {
    std::string name;
    std::vector<Cell> cells;
};

std::vector<ELEMENT_NEEDLE*> Needles(const panel::PlacedGauge& g) {
    std::vector<ELEMENT_NEEDLE*> out;
    for (const panel::ElementState* s : g.elements)
        if (s->element->element_type == ELEMENT_TYPE_NEEDLE) out.push_back(reinterpret_cast<ELEMENT_NEEDLE*>(s->element));
    return out;
}

double PoseValue(const ELEMENT_NEEDLE& n, double fraction) {
    // Tables may run from their highest value down.
    const double first = n.nonlinearity[0].value, last = n.nonlinearity[n.nonlinearity_count - 1].value;
    const double low = std::min(first, last), high = std::max(first, last);
    return low + fraction * (high - low);
}

// The gauge at one pose. Each needle's source variable is set to the pose's
// reading and the panel settles; a needle whose value routine makes its own
// reading of the simulator is then turned to the pose on the drawn gauge
// (version 700), so that every dial shows its scale's ends and middle.
bool Shoot(panel::Panel& p, panel::Module* m, const std::string& name, double fraction, panel::Bitmap* out,
           std::string* err) {
    panel::PlacedGauge* g = p.Place(m, name, err);
    if (!g) return false;
    for (ELEMENT_NEEDLE* n : Needles(*g))
        if (n->source_var.id != 0) p.variables().Set(n->source_var.id, PoseValue(*n, fraction));
    size_t frames = 0;
    p.Settle(panel::kMaxSettleUpdates, &frames);
    if (g->header->gauge_header_version == GAUGE_HEADER_VERSION_700) {
        for (panel::ElementState* s : g->elements) {
            if (s->element->element_type != ELEMENT_TYPE_NEEDLE) continue;
            auto* n = reinterpret_cast<ELEMENT_NEEDLE*>(s->element);
            const double turn = s->calibration.TurnAt(PoseValue(*n, fraction));
            n->target_turn = n->current_turn = turn;
            n->direction = s->calibration.DirectionOf(turn);
        }
        p.Redraw(g);
    }
    *out = g->canvas;
    p.Remove(g);
    return true;
}

cairo_surface_t* ToSurface(const panel::Bitmap& b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* px = b.at(x, y);  // premultiplied, as cairo keeps it
            row[x] = uint32_t(px[3]) << 24 | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Ground seen from above and ahead: a patchwork of fields in muted greens
// and browns whose rows grow towards the bottom, the near edge, crossed by
// a road. The same every time.
void DrawGround(cairo_t* cr, double x0, double y0, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.36, 0.40, 0.26);
    cairo_paint(cr);
    uint32_t seed = 20240611;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    const double shades[][3] = {{0.40, 0.47, 0.27}, {0.47, 0.50, 0.30}, {0.55, 0.50, 0.34},
                                {0.34, 0.42, 0.24}, {0.50, 0.44, 0.30}, {0.44, 0.52, 0.33}};
    double y = y0, row = 10;
    while (y < y0 + h) {
        double x = x0 - next() * 40;
        while (x < x0 + w) {
            const double fw = row * (2 + 3 * next());
            const double* c = shades[int(next() * 6) % 6];
            cairo_rectangle(cr, x + 0.5, y + 0.5, fw - 1, row - 1);
            cairo_set_source_rgb(cr, c[0], c[1], c[2]);
            cairo_fill(cr);
            x += fw;
        }
        y += row;
        row *= 1.12;
    }
    // A road and a hedge line converging ahead.
    cairo_set_source_rgb(cr, 0.70, 0.68, 0.62);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, x0 + w * 0.45, y0);
    cairo_line_to(cr, x0 + w * 0.25, y0 + h);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.22, 0.28, 0.16);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, x0 + w * 0.6, y0);
    cairo_line_to(cr, x0 + w * 0.9, y0 + h);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Whether the gauge's background picture is mostly see-through.
bool IsOverlay(const panel::Module& m, const panel::GaugeEntry& e) {
    if (e.elements.empty()) return false;
    const panel::ModuleBitmap* b = m.FindBitmap(e.elements.front().element->resource_id);
    if (!b || !b->ok) return false;
    size_t clear = 0;
    for (int y = 0; y < b->bitmap.height; ++y)
        for (int x = 0; x < b->bitmap.width; ++x) clear += b->bitmap.at(x, y)[3] == 0;
    return clear * 2 > size_t(b->bitmap.width) * size_t(b->bitmap.height);
}

constexpr int kMargin = 16, kGap = 10, kGroupGap = 28, kNameHeight = 20, kCaptionHeight = 16, kRowWidth = 1600;

// At least as wide as its name, roughly, so that names never run together.
int GroupWidth(const Group& g) {
    int w = 0;
    for (const Cell& c : g.cells) w += c.canvas.width + (w ? kGap : 0);
    return std::max(w, int(g.name.size()) * 9);
}
int GroupHeight(const Group& g) {
    int h = 0;
    for (const Cell& c : g.cells) h = std::max(h, c.canvas.height);
    return kNameHeight + kCaptionHeight + h;
}

void Caption(cairo_t* cr, const std::string& text, double x, double y, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// Groups flow left to right in rows at most kRowWidth wide (a wider group
// has its row to itself).
bool WriteSheet(const std::string& title, const std::vector<Group>& groups, const std::string& path,
                std::string* err) {
    struct Placed {
        const Group* group;
        int x, y;
    };
    std::vector<Placed> placed;
    int x = kMargin, y = kMargin + 30, row_height = 0, width = 0;
    for (const Group& g : groups) {
        const int w = GroupWidth(g), h = GroupHeight(g);
        if (x > kMargin && x + w > kMargin + kRowWidth) {
            x = kMargin;
            y += row_height + kGroupGap;
            row_height = 0;
        }
        placed.push_back({&g, x, y});
        x += w + kGroupGap;
        width = std::max(width, x - kGroupGap + kMargin);
        row_height = std::max(row_height, h);
    }
    const int height = y + row_height + kMargin;
    width = std::max(width, 400);
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.36, 0.37, 0.38);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.93);
    Caption(cr, title, kMargin, kMargin + 16, 18, true);
    for (const Placed& pl : placed) {
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.93);
        Caption(cr, pl.group->name, pl.x, pl.y + 14, 14, true);
        int cx = pl.x;
        for (const Cell& c : pl.group->cells) {
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.78);
            if (!c.caption.empty()) Caption(cr, c.caption, cx, pl.y + kNameHeight + 11, 11, false);
            if (c.over_ground)
                DrawGround(cr, cx, pl.y + kNameHeight + kCaptionHeight, c.canvas.width, c.canvas.height);
            cairo_surface_t* s = ToSurface(c.canvas);
            cairo_set_source_surface(cr, s, cx, pl.y + kNameHeight + kCaptionHeight);
            cairo_paint(cr);
            cairo_surface_destroy(s);
            cx += c.canvas.width + kGap;
        }
    }
    cairo_destroy(cr);
    // Through our own file, as every output is written.
    panel::OutputFile out;
    if (!out.Open(path, panel::OutputFile::kReplace, err)) return cairo_surface_destroy(sheet), false;
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        sheet,
        [](void* file, const unsigned char* data, unsigned int size) {
            return std::fwrite(data, 1, size, static_cast<std::FILE*>(file)) == size ? CAIRO_STATUS_SUCCESS
                                                                                     : CAIRO_STATUS_WRITE_ERROR;
        },
        out.file());
    cairo_surface_destroy(sheet);
    if (status != CAIRO_STATUS_SUCCESS) {
        // The file's own error says more than cairo's.
        if (out.Flush(err)) *err = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return out.Commit(err);
}

}  // namespace

int RunSheet(const Args& args) {
    const std::string module = args.operands.at(0), output = args.Text("-o");
    if (output.empty()) return Fail("no -o FILE.png given", 2);
    if (output.size() < 4 || output.compare(output.size() - 4, 4, ".png") != 0)
        return Fail(BadArgument(args.Find("-o")->shown, "the sheet is written as a .png file"), 2);

    panel::StartWatchdog(args.Number("--watchdog", panel::kDefaultWatchdogSeconds));
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(module, &err);
    if (!m) return Fail(err, 1);
    std::vector<Group> groups;
    for (const panel::GaugeEntry& e : m->gauges()) {
        if (!e.ok) continue;
        Group group{e.name, {}};
        bool has_needle = false;
        for (const auto& el : e.elements) has_needle |= el.element->element_type == ELEMENT_TYPE_NEEDLE;
        for (size_t pose = 0; pose < (has_needle ? 3u : 1u); ++pose) {
            Cell cell{has_needle ? kPoseNames[pose] : "", {}, IsOverlay(*m, e)};
            if (!Shoot(p, m, e.name, kPoseFraction[pose], &cell.canvas, &err))
                return Fail(m->file_name() + ": gauge \"" + e.name + "\": " + err, 1);
            group.cells.push_back(std::move(cell));
        }
        groups.push_back(std::move(group));
    }
    if (groups.empty()) return Fail(m->file_name() + ": no gauge that can be placed", 1);
    if (!WriteSheet(m->file_name(), groups, output, &err)) return Fail(err, 1);
    return 0;
}

}  // namespace panelhost
