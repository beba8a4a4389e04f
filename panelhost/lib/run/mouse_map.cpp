// Mouse areas mapped from gauge pixels to panel pixels, through the same
// rounding as PanelRun::GaugeAt, so that a spot's box holds exactly the panel
// pixels whose clicks reach the area.
#include "run/mouse_map.h"

#include <algorithm>
#include <cmath>

#include "host_limits.h"
#include "run/panel_run.h"
#include "source/dictionary.h"

namespace panel {

namespace {

// The first panel offset d (from the gauge's left or top) with
// floor(d * native / placed) >= g: ceil(g * placed / native).
int64_t FirstOffset(int64_t g, int64_t native, int64_t placed) { return (g * placed + native - 1) / native; }

}  // namespace

std::vector<MouseSpot> MouseMap(const PanelRun& run, const Dictionary& dict) {
    std::vector<MouseSpot> spots;
    const Rect panel_box{0, 0, run.layout().width, run.layout().height};
    const auto& gauges = run.gauges();
    for (size_t gi = 0; gi < gauges.size(); ++gi) {
        const PanelGauge& g = gauges[gi];
        if (!g.placed || !g.placed->mouse || g.native_w <= 0 || g.native_h <= 0 || g.width <= 0 || g.height <= 0)
            continue;
        const MOUSERECT* list = g.placed->mouse;
        // Validated at placing: the parent first, then its children.
        for (int i = 1; i < int(kMaxListEntries) && list[i].kind == MOUSE_KIND_CHILD; ++i) {
            const PIXBOX& b = list[i].box;
            const int64_t gx0 = std::clamp<int64_t>(b.x, 0, g.native_w);
            const int64_t gy0 = std::clamp<int64_t>(b.y, 0, g.native_h);
            const int64_t gx1 = std::clamp<int64_t>(int64_t(b.x) + std::max<int32_t>(b.width, 0), 0, g.native_w);
            const int64_t gy1 = std::clamp<int64_t>(int64_t(b.y) + std::max<int32_t>(b.height, 0), 0, g.native_h);
            const int64_t x0 = FirstOffset(gx0, g.native_w, g.width), x1 = FirstOffset(gx1, g.native_w, g.width);
            const int64_t y0 = FirstOffset(gy0, g.native_h, g.height), y1 = FirstOffset(gy1, g.native_h, g.height);
            const Rect box = Rect{int(g.spec->x + x0), int(g.spec->y + y0), int(x1 - x0), int(y1 - y0)}.Intersect(panel_box);
            if (box.empty()) continue;
            MouseSpot s;
            s.gauge = gi;
            s.area = i;
            s.box = box;
            s.cursor = list[i].cursor;
            s.gauge_name = g.spec->gauge;
            const uint32_t help_id = list[i].help_id ? list[i].help_id : list[0].help_id;
            if (help_id) {
                const std::string* text = dict.Help(help_id);
                s.help = text ? *text : "help " + std::to_string(help_id);
            }
            spots.push_back(std::move(s));
        }
    }
    return spots;
}

int SpotNear(const std::vector<MouseSpot>& spots, double x, double y, double radius, int* at_x, int* at_y) {
    // A spot holding the point, the topmost (last drawn) first.
    for (size_t i = spots.size(); i-- > 0;) {
        const Rect& r = spots[i].box;
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
            *at_x = int(std::floor(x));
            *at_y = int(std::floor(y));
            return int(i);
        }
    }
    // Else the nearest box, measured to the centre of its nearest pixel.
    int best = -1;
    double best_d2 = 0, best_x = 0, best_y = 0;
    for (size_t i = spots.size(); i-- > 0;) {
        const Rect& r = spots[i].box;
        const double cx = std::clamp(x, r.x + 0.5, r.x + r.width - 0.5);
        const double cy = std::clamp(y, r.y + 0.5, r.y + r.height - 0.5);
        const double d2 = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        if (d2 <= radius * radius && (best < 0 || d2 < best_d2)) {
            best = int(i);
            best_d2 = d2;
            best_x = cx;
            best_y = cy;
        }
    }
    if (best >= 0) {
        *at_x = int(std::floor(best_x));
        *at_y = int(std::floor(best_y));
    }
    return best;
}

}  // namespace panel
