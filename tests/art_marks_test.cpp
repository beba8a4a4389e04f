// The art against the calibration, on the built modules through the host:
// for every needle of every gauge and every table entry whose value the
// gauge can show through its value routine, the needle drawn at that
// reading points at the entry's point, and the face shows a drawn mark
// under the point or, where the point lies beyond the needle's reach, on
// the way to it from the needle's tip, so that the needle points over a
// mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "draw/raster.h"
#include "kestrin_panel.h"  // DirectionTo, TurnBetween
#include "panel/panel.h"

namespace {

using Panel = panel::Panel;
using Gauge = panel::PlacedGauge;

// Sets what the simulator must read for the needle at element `index` to
// show `value`; false when the gauge's value routine never gives it.
using Driver = std::function<bool(Panel&, Gauge*, size_t index, double value)>;

// Variables that pass through the needle's value routine unchanged, kept
// to [low, high].
Driver Raw(uint32_t token, double low = -INFINITY, double high = INFINITY) {
    return [=](Panel& p, Gauge*, size_t, double v) {
        if (v < low || v > high) return false;
        p.variables().Set(token, v);
        return true;
    };
}

// ---------------------------------------------------- Kestrin.gau readings
// The value routines' formulas, turned round: the variable that gives v.

Driver Celsius(uint32_t rankine_token) {
    return [=](Panel& p, Gauge*, size_t, double v) {
        p.variables().Set(rankine_token, v * 1.8 + 32 + 459.67);
        return true;
    };
}

Driver Boost(uint32_t token) {  // reading = raw / 1024 * 0.8265 - 6.565, kept to -6..24
    return [=](Panel& p, Gauge*, size_t, double v) {
        if (v < -6 || v > 24) return false;
        p.variables().Set(token, (v + 6.565) / 0.8265 * 1024);
        return true;
    };
}

Driver Rpm(uint32_t speed, uint32_t scale) {  // reading = speed / (65535 / scale), kept to 0..5000
    return [=](Panel& p, Gauge*, size_t, double v) {
        if (v < 0 || v > 5000) return false;
        p.variables().Set(scale, 65535);
        p.variables().Set(speed, v);
        return true;
    };
}

// Brake needles: the outer (element 1) reads raw * 60 / 16000, the port (2)
// and starboard (3) raw * 12 / 32000.
bool Brake(Panel& p, Gauge*, size_t index, double v) {
    if (index == 1) p.variables().Set(322, v * 16000 / 60);
    if (index == 2) p.variables().Set(320, v * 32000 / 12);
    if (index == 3) p.variables().Set(321, v * 32000 / 12);
    return true;
}

// Fuel: a full tank (level 8388606) of capacity c holds c; the dial reads
// 0.83 of the contents, 0 up to its limit. Element 1 is the starboard
// needle, element 2 the port one.
Driver Fuel(uint32_t port_level, uint32_t port_capacity, uint32_t stbd_level, uint32_t stbd_capacity,
            double limit) {
    return [=](Panel& p, Gauge*, size_t index, double v) {
        if (v < 0 || v > limit) return false;
        p.variables().Set(index == 2 ? port_level : stbd_level, 8388606);
        p.variables().Set(index == 2 ? port_capacity : stbd_capacity, v / 0.83);
        return true;
    };
}

// The sight angle selector shows the angle setting, stepped by 10 between
// 20 and 70 by clicks on its two areas.
bool SightAngle(Panel& p, Gauge* g, size_t, double v) {
    if (v < 20 || v > 70 || std::fmod(v, 10) != 0) return false;
    for (int i = 0; i < 5; ++i) p.Click(g, 171, 43);
    for (double a = 20; a < v; a += 10) p.Click(g, 171, 104);
    return true;
}

const std::map<std::string, Driver>& KestrinDrivers() {
    static const std::map<std::string, Driver> drivers = {
        {"Airspeed", Raw(61, 0, 400)},
        {"fuel1", Fuel(291, 292, 297, 298, 160)},
        {"fuel2", Fuel(293, 294, 299, 300, 80)},
        {"fuel3", Fuel(289, 290, 383, 384, 80)},
        {"oiltemp1", Celsius(416)},
        {"oiltemp2", Celsius(455)},
        {"Radtemp1", Celsius(417)},
        {"Radtemp2", Celsius(456)},
        {"boost1", Boost(152)},
        {"boost2", Boost(187)},
        {"rpm1", Rpm(135, 154)},
        {"rpm2", Rpm(170, 189)},
        {"brake", Brake},
        {"suction", Raw(353)},
        {"Switchbb", SightAngle},
    };
    return drivers;
}


// ------------------------------------------------------------- measuring

struct Px {
    int x, y;
    double weight;
};

// Pixels where two pictures of one gauge differ, weighted by the largest
// channel difference.
std::vector<Px> Difference(const panel::Bitmap& a, const panel::Bitmap& b) {
    std::vector<Px> out;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int d = 0;
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])));
            if (d > 24) out.push_back({x, y, double(d)});
        }
    return out;
}

// The drawn needle's axis: in each ring of radius r about the pivot, the
// weighted mean direction of the needle's pixels within 20 degrees of the
// direction looked for; the median over the rings from `r0` to `r1`.
// Returns NaN when fewer than five rings hold any.
double AxisOf(const std::vector<Px>& needle, double px, double py, double near, double r0, double r1) {
    std::vector<double> rings;
    for (double r = r0; r < r1; r += 1) {
        double s = 0, c = 0;
        for (const Px& q : needle) {
            const double dx = q.x + 0.5 - px, dy = q.y + 0.5 - py;
            const double d = std::hypot(dx, dy);
            if (d < r || d >= r + 1) continue;
            const double dir = DirectionTo(px, py, q.x + 0.5, q.y + 0.5);
            if (std::abs(TurnBetween(near, dir)) > 20) continue;
            s += q.weight * std::sin(dir * std::numbers::pi / 180);
            c += q.weight * std::cos(dir * std::numbers::pi / 180);
        }
        if (s != 0 || c != 0) {
            const double a = std::atan2(s, c) * 180 / std::numbers::pi;
            rings.push_back(near + TurnBetween(near, a < 0 ? a + 360 : a));
        }
    }
    if (rings.size() < 5) return std::nan("");
    std::sort(rings.begin(), rings.end());
    const double m = rings[rings.size() / 2];
    return m < 0 ? m + 360 : m >= 360 ? m - 360 : m;
}

// Whether the picture shows a drawn mark at (x, y) or a neighbouring pixel:
// opaque and light, as the cream and white markings are on the black faces.
bool MarkAt(const panel::Bitmap& b, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int qx = x + dx, qy = y + dy;
            if (qx < 0 || qy < 0 || qx >= b.width || qy >= b.height) continue;
            const uint8_t* q = b.at(qx, qy);
            if (q[3] == 255 && std::max({q[0], q[1], q[2]}) >= 110) return true;
        }
    return false;
}

// A mark under the table point (px, py is the pivot), or, for a point
// further from the pivot than the needle reaches, anywhere on the line to
// it from a little inside the needle's tip.
bool MarkOnTheWay(const panel::Bitmap& face, double px, double py, const NONLINEARITY& entry, double length) {
    const double tx = entry.point.x + 0.5, ty = entry.point.y + 0.5;
    const double r = std::hypot(tx - px, ty - py);
    if (r <= length + 1) return MarkAt(face, entry.point.x, entry.point.y);
    for (double k = length - 4; k <= r; k += 0.5) {
        const double x = px + (tx - px) * k / r, y = py + (ty - py) * k / r;
        if (MarkAt(face, int(std::floor(x)), int(std::floor(y)))) return true;
    }
    return false;
}

// Version 700: the gauge as the host draws it with only the needles in
// `shown` visible (a needle that has never been updated is not drawn).
panel::Bitmap DrawnWith(Panel& p, Gauge* g, const std::set<const panel::ElementState*>& shown) {
    std::vector<std::pair<panel::ElementState*, bool>> kept;
    for (panel::ElementState* s : g->elements) {
        if (s->element->element_type != ELEMENT_TYPE_NEEDLE) continue;
        kept.push_back({s, s->fresh});
        s->fresh = !shown.count(s);
    }
    p.Redraw(g);
    panel::Bitmap out = g->canvas;
    for (auto& [s, fresh] : kept) s->fresh = fresh;
    p.Redraw(g);
    return out;
}

// Version 610: the gauge's pictures that are not needles, laid in order.
panel::Bitmap FaceOf(const Gauge* g) {
    panel::Bitmap out = panel::Bitmap::Make(g->canvas.width, g->canvas.height);
    for (const panel::ElementState* s : g->elements)
        if (s->element->element_type != ELEMENT_TYPE_NEEDLE && !s->bitmaps.empty())
            panel::BlitOver(out, out.bounds(), *s->bitmaps[0], s->element->position.x, s->element->position.y);
    return out;
}

struct Counts {
    int entries = 0;    // checked
    int unshown = 0;    // beyond what the value routine gives
};

// Checks every needle of every gauge of a module; `driver` sets a reading.
Counts CheckModule(const std::string& path, const std::function<const Driver*(const std::string&)>& driver) {
    Counts counts;
    Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(path, &err);
    EXPECT_NE(m, nullptr) << err;
    if (!m) return counts;
    for (const panel::GaugeEntry& e : m->gauges()) {
        if (!e.ok) continue;
        SCOPED_TRACE(e.name);
        Gauge* g = p.Place(m, e.name, &err);
        EXPECT_NE(g, nullptr) << err;
        if (!g) continue;
        const bool v610 = g->header->gauge_header_version == GAUGE_HEADER_VERSION_610;
        const Driver* drive = driver(e.name);
        for (size_t i = 0; i < g->elements.size(); ++i) {
            panel::ElementState* target = g->elements[i];
            if (target->element->element_type != ELEMENT_TYPE_NEEDLE) continue;
            const auto* n = reinterpret_cast<const ELEMENT_NEEDLE*>(target->element);
            EXPECT_NE(drive, nullptr) << "no way to set the readings of element " << i;
            if (!drive) continue;
            const double px = n->header.position.x + 0.5, py = n->header.position.y + 0.5;
            const double length = target->bitmaps[0]->width - n->header.pivot_offset.x - 1;
            for (uint32_t k = 0; k < n->nonlinearity_count; ++k) {
                const NONLINEARITY& entry = n->nonlinearity[k];
                SCOPED_TRACE("element " + std::to_string(i) + ", entry " + std::to_string(k) + " (" +
                             std::to_string(entry.point.x) + ", " + std::to_string(entry.point.y) + ") value " +
                             std::to_string(entry.value));
                if (!(*drive)(p, g, i, entry.value)) {
                    ++counts.unshown;
                    continue;
                }
                size_t frames = 0;
                EXPECT_TRUE(p.Settle(panel::kMaxSettleUpdates, &frames));
                // The routines' arithmetic turned round may miss by a rounding.
                EXPECT_NEAR(n->reading, entry.value, 1e-9 * std::max(1.0, std::abs(entry.value)));
                const double want = DirectionTo(px, py, entry.point.x + 0.5, entry.point.y + 0.5);
                panel::Bitmap face, with;
                if (v610) {
                    face = FaceOf(g);
                    with = g->canvas;
                } else {
                    face = DrawnWith(p, g, {});
                    with = DrawnWith(p, g, {target});
                }
                const double axis = AxisOf(Difference(face, with), px, py, want, 0.35 * length, 0.9 * length);
                EXPECT_LE(std::abs(TurnBetween(want, axis)), 1.0) << "needle drawn along " << axis << ", point at "
                                                                  << want;
                EXPECT_TRUE(MarkOnTheWay(face, px, py, entry, length))
                    << "no mark under the point or between the needle's tip (" << length << " from the pivot) and it";
                ++counts.entries;
            }
        }
        p.Remove(g);
    }
    return counts;
}

TEST(ArtMarks, BrennoxNeedlesPointAtEveryTablePointOverAMark) {
    // Raw values, no value routines: every entry shows.
    const Counts c = CheckModule(BRENNOX_GAU, [](const std::string&) -> const Driver* {
        static const Driver raw = [](Panel& p, Gauge* g, size_t i, double v) {
            p.variables().Set(reinterpret_cast<ELEMENT_NEEDLE*>(g->elements[i]->element)->source_var.id, v);
            return true;
        };
        return &raw;
    });
    // Each family twice (engines 1 and 2, 3 and 4), two needles each:
    // manifold 6, tachometer 3, oil pressure 6, oil and cylinder-head
    // temperature 7 a side, coolant 5 entries.
    EXPECT_EQ(c.entries, 2 * ((6 + 6) + (3 + 3) + (6 + 6) + (7 + 7) + (7 + 7) + (5 + 5)));
    EXPECT_EQ(c.unshown, 0);
}

TEST(ArtMarks, VellardNeedlePointsAtTheTablePointsItCanShow) {
    // The routine keeps the suction to 0..4.2: the entry of value 10 (the
    // face prints its 10 elsewhere, lower right) never shows.
    static const Driver suction = Raw(353, 0, 4.2);
    const Counts c = CheckModule(VELLARD_GAU, [](const std::string&) { return &suction; });
    EXPECT_EQ(c.entries, 3);
    EXPECT_EQ(c.unshown, 1);
}

TEST(ArtMarks, KestrinNeedlesPointAtEveryTablePointOverAMark) {
    const Counts c = CheckModule(
        KESTRIN_GAU,
        [](const std::string& name) -> const Driver* {
            const auto it = KestrinDrivers().find(name);
            return it == KestrinDrivers().end() ? nullptr : &it->second;
        });
    // Every entry shows: airspeed 12; fuel three dials of two needles of 5;
    // oil temperature 6 and radiator 7, twice; boost 6 twice; rpm 11 and 9
    // twice; brake 2 on each of three needles; suction 3; the angle 6.
    EXPECT_EQ(c.entries, 12 + 3 * 2 * 5 + 2 * (6 + 7) + 2 * 6 + 2 * (11 + 9) + 3 * 2 + 3 + 6);
    EXPECT_EQ(c.unshown, 0);
}

}  // namespace
