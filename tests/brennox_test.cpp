// The twelve gauges of the built Brennox.gau on a panel: where each needle
// stands for its engine's raw value, the stops, the twin-scale dials' two
// sides, the ends of every table, and which needle shows on a shared pivot;
// the units the dictionary gives their tokens, against the tables; and the
// faces' numerals, each where the needle stands for the value it prints.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "brennox_tables.h"
#include "needle_pixels.h"
#include "source/dictionary.h"

namespace {

using namespace brennox_tables;

class BrennoxPanel : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        module_ = panel_.LoadModule(BRENNOX_GAU, &err);
        ASSERT_NE(module_, nullptr) << err;
        for (const Gauge& g : kGauges) {
            panel::PlacedGauge* placed = panel_.Place(module_, g.name, &err);
            ASSERT_NE(placed, nullptr) << err;
            ASSERT_EQ(placed->elements.size(), g.family->bezel ? 4u : 3u) << g.name;
        }
    }
    panel::PlacedGauge* Placed(const std::string& name) const {
        for (const auto& g : panel_.gauges())
            if (g->entry->name == name) return g.get();
        ADD_FAILURE() << name << " is not placed";
        return nullptr;
    }
    // Element 1 is the even-engine needle, element 2 the odd-engine one.
    ELEMENT_NEEDLE* Needle(const std::string& gauge, size_t element) const {
        return reinterpret_cast<ELEMENT_NEEDLE*>(Placed(gauge)->elements.at(element)->element);
    }
    bool Settle() {
        size_t frames = 0;
        return panel_.Settle(panel::kMaxSettleUpdates, &frames);
    }
    panel::Panel panel_;
    panel::Module* module_ = nullptr;
};

constexpr size_t kEven = 1, kOdd = 2;

TEST_F(BrennoxPanel, NeedlesPointAtTheirTablesPoints) {
    const struct {
        const char* gauge;
        size_t element;
        uint32_t token;
        double value;
        int pivot_x, pivot_y;
        int x, y;  // the point the needle should point at
    } cases[] = {
        // Manifold pressure: a stop from 0 to 683, another from 5120.
        {"Manifold Pressure 1&2", kOdd, 391, 0, 126, 126, 42, 151},
        {"Manifold Pressure 1&2", kOdd, 391, 341.5, 126, 126, 42, 151},
        {"Manifold Pressure 1&2", kOdd, 391, 683, 126, 126, 42, 151},
        {"Manifold Pressure 1&2", kOdd, 391, 2048, 126, 126, 120, 37},
        {"Manifold Pressure 1&2", kOdd, 391, 5120, 126, 126, 60, 183},
        {"Manifold Pressure 1&2", kOdd, 391, 5121, 126, 126, 60, 183},
        {"Manifold Pressure 1&2", kEven, 430, 5120, 126, 126, 60, 183},
        {"Manifold Pressure 3&4", kOdd, 469, 683, 126, 126, 42, 151},
        {"Manifold Pressure 3&4", kEven, 508, 5121, 126, 126, 60, 183},
        // Tachometer: no stops; its midpoint.
        {"Tachometer 1&2", kOdd, 390, 0, 126, 126, 100, 210},
        {"Tachometer 1&2", kOdd, 390, 2250, 126, 126, 122, 30},
        {"Tachometer 1&2", kEven, 429, 4500, 126, 126, 157, 206},
        {"Tachometer 3&4", kOdd, 468, 2250, 126, 126, 122, 30},
        {"Tachometer 3&4", kEven, 507, 0, 126, 126, 100, 210},
        // Oil pressure: a stop at the top.
        {"Oil Pressure 1&2", kOdd, 418, 0, 126, 126, 69, 193},
        {"Oil Pressure 1&2", kEven, 457, 32768, 126, 126, 187, 187},
        {"Oil Pressure 1&2", kEven, 457, 32769, 126, 126, 187, 187},
        {"Oil Pressure 3&4", kOdd, 496, 32769, 126, 126, 187, 187},
        {"Oil Pressure 3&4", kEven, 535, 16384, 126, 126, 122, 38},
        // Coolant: a stop at each end.
        {"Radiator Coolant Temperature 1&2", kOdd, 417, 581, 126, 126, 68, 191},
        {"Radiator Coolant Temperature 1&2", kOdd, 417, 582, 126, 126, 68, 191},
        {"Radiator Coolant Temperature 1&2", kEven, 456, 762, 126, 126, 187, 187},
        {"Radiator Coolant Temperature 1&2", kEven, 456, 763, 126, 126, 187, 187},
        {"Radiator Coolant Temperature 3&4", kOdd, 495, 581.5, 126, 126, 68, 191},
        {"Radiator Coolant Temperature 3&4", kEven, 534, 762.5, 126, 126, 187, 187},
        // One raw value on both sides of a twin-scale dial.
        {"Oil Temperature 1&2", kOdd, 147, 5851, 40, 126, 107, 123},
        {"Oil Temperature 1&2", kEven, 182, 5851, 211, 126, 147, 119},
        {"Oil Temperature 3&4", kOdd, 217, 5851, 40, 126, 107, 123},
        {"Oil Temperature 3&4", kEven, 252, 5851, 211, 126, 147, 119},
        {"Cyl Head Temperature 1&2", kOdd, 415, 852, 40, 126, 112, 128},
        {"Cyl Head Temperature 1&2", kEven, 454, 852, 211, 126, 149, 124},
        {"Cyl Head Temperature 3&4", kOdd, 493, 852, 40, 126, 112, 128},
        {"Cyl Head Temperature 3&4", kEven, 532, 852, 211, 126, 149, 124},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gauge) + " token " + std::to_string(c.token) + " = " + std::to_string(c.value));
        panel_.variables().Set(c.token, c.value);
        ASSERT_TRUE(Settle());
        const ELEMENT_NEEDLE* n = Needle(c.gauge, c.element);
        EXPECT_EQ(n->source_var.id, c.token);
        EXPECT_EQ(n->reading, c.value) << "no value routine: the raw value is the reading";
        EXPECT_EQ(n->header.position.x, c.pivot_x);
        EXPECT_EQ(n->header.position.y, c.pivot_y);
        EXPECT_NEAR(TurnBetween(DirectionTo(c.pivot_x, c.pivot_y, c.x, c.y), n->direction), 0, 1e-9) << n->direction;
    }
}

TEST_F(BrennoxPanel, TablesRunBetweenTheirEndsTheWayTheirScalesTurn) {
    const struct {
        const char* gauge;
        size_t element;
        uint32_t token;
        double lowest, highest;
        double from, to;  // screen directions at the lowest and the highest reading
        double turn;      // as the reading rises: positive clockwise
    } cases[] = {
        {"Manifold Pressure 1&2", kOdd, 391, 0, 5121, 253.4, 229.2, 335.8},
        {"Tachometer 3&4", kEven, 507, 0, 4500, 197.2, 158.8, 321.6},
        {"Oil Pressure 1&2", kOdd, 418, 0, 32769, 220.4, 135.0, 274.6},
        {"Radiator Coolant Temperature 3&4", kOdd, 495, 581, 763, 221.7, 135.0, 273.3},
        {"Oil Temperature 1&2", kEven, 182, -5852, 16349, 217.8, 341.0, 123.2},
        {"Oil Temperature 3&4", kOdd, 217, -5852, 16349, 144.7, 24.2, -120.6},
        {"Cyl Head Temperature 3&4", kEven, 532, 491, 1123, 200.4, 325.4, 125.0},
        {"Cyl Head Temperature 1&2", kOdd, 415, 491, 1123, 152.1, 45.6, -106.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gauge) + " token " + std::to_string(c.token));
        const ELEMENT_NEEDLE* n = Needle(c.gauge, c.element);
        panel_.variables().Set(c.token, c.lowest);
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(n->direction, c.from, 0.05);
        const double at_lowest = n->current_turn;
        panel_.variables().Set(c.token, c.highest);
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(n->direction, c.to, 0.05);
        EXPECT_NEAR(n->current_turn - at_lowest, c.turn, 0.05);
        // Beyond either end the needle stays there.
        panel_.variables().Set(c.token, c.highest + (c.highest - c.lowest));
        ASSERT_TRUE(Settle());
        EXPECT_NEAR(n->direction, c.to, 0.05);
    }
}

TEST_F(BrennoxPanel, NeedlesTurnAtMostSixDegreesPerUpdate) {
    ELEMENT_NEEDLE* n = Needle("Manifold Pressure 3&4", kEven);
    panel_.variables().Set(508, 0);
    ASSERT_TRUE(Settle());
    panel_.variables().Set(508, 5121);
    for (int frame = 1; frame <= 4; ++frame) {
        panel_.Update();
        EXPECT_DOUBLE_EQ(n->current_turn, 6.0 * frame);
    }
    EXPECT_NEAR(n->target_turn, 335.8, 0.05);
}

TEST_F(BrennoxPanel, OnOneDialTheOddEngineNeedleCoversTheEvenOne) {
    for (const char* name : {"Manifold Pressure 1&2", "Oil Pressure 3&4"}) {
        SCOPED_TRACE(name);
        const panel::PlacedGauge* g = Placed(name);
        const ELEMENT_NEEDLE* even = Needle(name, kEven);
        const ELEMENT_NEEDLE* odd = Needle(name, kOdd);
        EXPECT_EQ(even->header.position.x, odd->header.position.x);
        EXPECT_EQ(even->header.position.y, odd->header.position.y);
        EXPECT_EQ(even->header.pivot_offset.x, odd->header.pivot_offset.x);
        EXPECT_EQ(even->header.pivot_offset.y, odd->header.pivot_offset.y);
        // Both engines read the same.
        panel_.variables().Set(even->source_var.id, 2048);
        panel_.variables().Set(odd->source_var.id, 2048);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(even->direction, odd->direction);
        const panel::Bitmap& odd_picture = *g->elements[kOdd]->bitmaps[0];
        const panel::Bitmap& even_picture = *g->elements[kEven]->bitmaps[0];
        ASSERT_EQ(odd_picture.width, even_picture.width);
        ASSERT_EQ(odd_picture.height, even_picture.height);
        ASSERT_NE(odd_picture.pixels, even_picture.pixels)
            << "the numbered needles must tell apart";
        const NeedlePlacement at = {126, 126, 32, 6, 90, odd->direction};
        const TexelMatch m = MatchNeedle(g->canvas, odd_picture, at);
        // Every uniform texel of the odd needle shows: none of the even one's.
        EXPECT_GT(m.matched, 40);
        EXPECT_EQ(m.matched, UniformTexels(odd_picture));
        EXPECT_EQ(m.missed, 0);
    }
}

// ---- The tokens' units ----

// Each family's unit turns the values its face prints at its table's
// entries into those entries' raw values, to within the one raw step by
// which the whole-numbered tables round or cut them (100 degrees of oil is
// 11702.86, stored 11702); every engine of a family reads alike.
TEST(BrennoxUnits, TurnTheFacesValuesIntoTheTablesEntries) {
    const struct {
        const char* family;
        std::vector<uint32_t> tokens;  // engines 1 to 4
        const char* unit;
        std::vector<std::pair<double, double>> points;  // value in the unit, table entry
    } cases[] = {
        // The stops at 683 and 5120 are the face's 10 and 75 inches.
        {"manifold pressure", {391, 430, 469, 508}, "inhg", {{10, 683}, {30, 2048}, {60, 4096}, {75, 5120}}},
        {"tachometer", {390, 429, 468, 507}, "rpm", {{0, 0}, {2250, 2250}, {4500, 4500}}},
        // Five even steps over the face's 0 to 200 lb/sq in.
        {"oil pressure", {418, 457, 496, 535}, "psi", {{0, 0}, {50, 8192}, {100, 16384}, {150, 24576}, {200, 32768}}},
        {"oil temperature", {147, 182, 217, 252}, "celsius", {{-50, -5851}, {0, 0}, {50, 5851}, {100, 11702}}},
        {"oil temperature", {147, 182, 217, 252}, "fahrenheit", {{-58, -5851}, {32, 0}, {122, 5851}, {212, 11702}}},
        // Degrees Rankine: 491.67 is 0 degrees Celsius.
        {"cylinder-head temperature", {415, 454, 493, 532}, "celsius", {{0, 491.5}, {200, 852}, {350, 1122}}},
        {"cylinder-head temperature", {415, 454, 493, 532}, "rankine", {{491, 491}, {852, 852}, {1123, 1123}}},
        {"coolant temperature", {417, 456, 495, 534}, "celsius", {{50, 581.5}, {100, 672}, {150, 762}}},
        {"coolant temperature", {417, 456, 495, 534}, "rankine", {{581, 581}, {672, 672}, {763, 763}}},
    };
    const panel::Dictionary& d = panel::Dictionary::Builtin();
    for (const auto& c : cases) {
        for (uint32_t token : c.tokens) {
            SCOPED_TRACE(std::string(c.family) + ", token " + std::to_string(token) + ", " + c.unit);
            const panel::VariableEntry* v = d.ByToken(token);
            ASSERT_NE(v, nullptr);
            const panel::Unit* u = v->FindUnit(c.unit);
            ASSERT_NE(u, nullptr);
            for (const auto& [value, entry] : c.points)
                EXPECT_LT(std::abs(value * u->scale + u->offset - entry), 1.0) << value << " " << c.unit;
            // The same units, by name, scale and offset, as engine 1's.
            const panel::VariableEntry* first = d.ByToken(c.tokens[0]);
            ASSERT_EQ(v->units.size(), first->units.size());
            for (size_t i = 0; i < v->units.size(); ++i) {
                EXPECT_EQ(v->units[i].name, first->units[i].name);
                EXPECT_EQ(v->units[i].scale, first->units[i].scale);
                EXPECT_EQ(v->units[i].offset, first->units[i].offset);
            }
        }
    }
}

// ---- The faces' numerals ----

// The numerals printed on a face, found as the face's white ink: connected
// pieces of white pixels that are not the scale lines (the largest pieces,
// ticks and dots on them), grouped into numerals where they stand three
// pixels apart or less. The legends are cream, not white.
struct Numeral {
    double x, y;     // ink centre
    int scale = -1;  // the scale line it stands nearest, 0 the left one
};

bool WhiteInk(const panel::Bitmap& b, int x, int y) {
    const uint8_t* q = b.at(x, y);
    return q[3] == 255 && std::max({q[0], q[1], q[2]}) >= 120 && q[2] >= 0.9 * q[0];
}

struct Piece {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double sx = 0, sy = 0;
    int n = 0;
    std::vector<std::pair<int, int>> pixels;
};

// Pieces of white ink where `inside` holds, 8-connected.
std::vector<Piece> Pieces(const panel::Bitmap& b, const std::function<bool(int, int)>& inside) {
    std::vector<char> seen(size_t(b.width) * b.height, 0);
    const auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < b.width && y < b.height && !seen[size_t(y) * b.width + x] && inside(x, y) &&
               WhiteInk(b, x, y);
    };
    std::vector<Piece> out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            if (!ink(x, y)) continue;
            Piece p;
            p.x0 = p.x1 = x;
            p.y0 = p.y1 = y;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[size_t(y) * b.width + x] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                p.pixels.push_back({cx, cy});
                p.x0 = std::min(p.x0, cx), p.x1 = std::max(p.x1, cx);
                p.y0 = std::min(p.y0, cy), p.y1 = std::max(p.y1, cy);
                p.sx += cx + 0.5, p.sy += cy + 0.5, ++p.n;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (ink(cx + dx, cy + dy)) {
                            seen[size_t(cy + dy) * b.width + cx + dx] = 1;
                            stack.push_back({cx + dx, cy + dy});
                        }
            }
            out.push_back(std::move(p));
        }
    return out;
}

// `scales`: how many scale lines the face has.
std::vector<Numeral> NumeralsOn(const panel::Bitmap& face, bool circular, size_t scales) {
    const auto inside = [&](int x, int y) {
        // Within the round face, or the front bezel's window.
        return circular ? std::hypot(x + 0.5 - 126.5, y + 0.5 - 126.5) < 108
                        : x >= 36 && x <= 215 && y >= 32 && y <= 220;
    };
    std::vector<Piece> pieces = Pieces(face, inside);
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.n > b.n; });
    const std::vector<Piece> lines(pieces.begin(), pieces.begin() + long(std::min(scales, pieces.size())));
    std::vector<Piece> glyphs;
    for (size_t i = lines.size(); i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        EXPECT_TRUE(p.x1 - p.x0 < 28 && p.y1 - p.y0 < 16)
            << "ink at " << p.x0 << ", " << p.y0 << " to " << p.x1 << ", " << p.y1 << ": neither scale nor numeral";
        if (p.n >= 3) glyphs.push_back(p);  // a stray corner of anti-aliasing is no glyph
    }
    std::vector<int> group(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) group[i] = int(i);
    const std::function<int(int)> root = [&](int i) { return group[i] == i ? i : group[i] = root(group[i]); };
    for (size_t i = 0; i < glyphs.size(); ++i)
        for (size_t j = i + 1; j < glyphs.size(); ++j) {
            const Piece &a = glyphs[i], &b = glyphs[j];
            const int gap_x = std::max(a.x0, b.x0) - std::min(a.x1, b.x1) - 1;
            const bool rows_meet = std::max(a.y0, b.y0) <= std::min(a.y1, b.y1) + 2;
            if (gap_x <= 3 && rows_meet) group[root(int(i))] = root(int(j));
        }
    std::map<int, Numeral> by_group;
    std::map<int, int> pixels;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        Numeral& n = by_group[root(int(i))];
        n.x += glyphs[i].sx, n.y += glyphs[i].sy;
        pixels[root(int(i))] += glyphs[i].n;
    }
    const bool swap = lines.size() == 2 && lines[0].sx / lines[0].n > lines[1].sx / lines[1].n;
    std::vector<Numeral> out;
    for (auto& [g, n] : by_group) {
        n.x /= pixels[g], n.y /= pixels[g];
        double best = INFINITY;
        for (size_t k = 0; k < lines.size(); ++k)
            for (const auto& [px, py] : lines[k].pixels) {
                const double d = std::hypot(px + 0.5 - n.x, py + 0.5 - n.y);
                if (d < best) best = d, n.scale = swap ? 1 - int(k) : int(k);
            }
        out.push_back(n);
    }
    return out;
}

// For every numeral each face prints, the value it stands for, through the
// dictionary's unit, is driven into the needle of its scale: the numeral
// must lie in the direction the needle then takes, within the turn of one
// of the scale's short ticks there. A value past the needle's stop (oil
// temperature's 150 lies beyond 16349, 139.7 degrees) must lie on the
// scale's last step carried on past the stop. Numerals are taken in order
// along each scale, so the k-th one found is the k-th value printed, and
// the face prints no other white numerals.
TEST_F(BrennoxPanel, EveryNumeralStandsWhereTheNeedleShowsItsValue) {
    const struct {
        const char* gauge;
        uint32_t face;
        bool circular;
        const char* unit;
        double printed_scale;  // unit per printed number (the tachometer prints hundreds)
        double low, high, step, minor;  // printed range and spacing, in printed numbers
    } faces[] = {
        {"Manifold Pressure 1&2", 4096, true, "inhg", 1, 10, 75, 5, 1},
        {"Tachometer 1&2", 4864, true, "rpm", 100, 0, 45, 5, 1},
        {"Oil Pressure 1&2", 4352, true, "psi", 1, 0, 200, 20, 5},
        {"Oil Temperature 1&2", 4608, false, "celsius", 1, -50, 150, 50, 10},
        {"Cyl Head Temperature 1&2", 5120, false, "celsius", 1, 0, 300, 100, 20},
        {"Radiator Coolant Temperature 1&2", 5376, true, "celsius", 1, 50, 150, 10, 5},
    };
    for (const auto& f : faces) {
        SCOPED_TRACE(f.gauge);
        const std::vector<Numeral> found =
            NumeralsOn(module_->FindBitmap(f.face)->bitmap, f.circular, f.circular ? 1 : 2);
        size_t printed = 0;
        // Circular: one scale for both needles; twin: the odd needle's on
        // the left, the even needle's on the right.
        for (int side = 0; side < (f.circular ? 1 : 2); ++side) {
            SCOPED_TRACE(side ? "right scale" : "left scale");
            ELEMENT_NEEDLE* n = Needle(f.gauge, side == 0 ? kOdd : kEven);
            const panel::VariableEntry* v = panel::Dictionary::Builtin().ByToken(n->source_var.id);
            ASSERT_NE(v, nullptr);
            const panel::Unit* u = v->FindUnit(f.unit);
            ASSERT_NE(u, nullptr) << n->source_var.id;
            const auto raw = [&](double printed_value) { return printed_value * f.printed_scale * u->scale + u->offset; };
            const auto shown = [&](double r) {
                panel_.variables().Set(n->source_var.id, r);
                EXPECT_TRUE(Settle());
                return std::pair{n->current_turn, n->direction};
            };
            double lowest = INFINITY, highest = -INFINITY;
            for (uint32_t k = 0; k < n->nonlinearity_count; ++k) {
                lowest = std::min(lowest, n->nonlinearity[k].value);
                highest = std::max(highest, n->nonlinearity[k].value);
            }
            // The needle's direction for a raw value; past the table's ends,
            // its last step carried on.
            const auto direction = [&](double r) {
                if (r >= lowest && r <= highest) return shown(r).second;
                const double end = r > highest ? highest : lowest;
                const double back = end + (r > highest ? -1 : 1) * (highest - lowest) / 20;
                const auto [t_end, d_end] = shown(end);
                const double rate = (t_end - shown(back).first) / (end - back);
                return std::fmod(d_end + rate * (r - end) + 720, 360);
            };
            struct Want {
                double value, direction, tick;
            };
            std::vector<Want> want;
            for (double value = f.low; value <= f.high + 1e-9; value += f.step) {
                const double d = direction(raw(value));
                const double next = direction(raw(value + (value + f.minor <= f.high ? f.minor : -f.minor)));
                want.push_back({value, d, std::abs(TurnBetween(d, next))});
            }
            // Along the scale as the reading rises, from just before the
            // lowest numeral's place.
            const double px = n->header.position.x + 0.5, py = n->header.position.y + 0.5;
            const bool clockwise = TurnBetween(want[0].direction, want[1].direction) > 0;
            const double start = want[0].direction + (clockwise ? -1 : 1) * 2 * want[0].tick;
            const auto along = [&](double d) { return std::fmod((clockwise ? d - start : start - d) + 720, 360); };
            std::vector<double> mine;
            for (const Numeral& q : found)
                if (q.scale == side) mine.push_back(DirectionTo(px, py, q.x, q.y));
            std::sort(mine.begin(), mine.end(), [&](double a, double b) { return along(a) < along(b); });
            ASSERT_EQ(mine.size(), want.size()) << "numerals found along the scale";
            for (size_t i = 0; i < want.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "numeral " << want[i].value);
                const double off = std::abs(TurnBetween(want[i].direction, mine[i]));
                EXPECT_LE(off, want[i].tick) << "the numeral lies along " << mine[i] << ", the needle along "
                                             << want[i].direction << "; a short tick turns " << want[i].tick;
            }
            printed += want.size();
        }
        EXPECT_EQ(found.size(), printed) << "numerals found on the face";
    }
}

// The legends of the circular faces stay readable at the readings an engine
// shows from standing still through start, take-off and cruise: a needle
// there (the odd one, drawn on top) covers at most a sliver of their ink
// with its shaft or tail, never its numbered oval.
TEST_F(BrennoxPanel, TheNumberedOvalsLeaveTheLegendsAtCommonReadings) {
    const struct {
        const char* gauge;
        const char* unit;
        std::vector<double> readings;
    } faces[] = {
        {"Manifold Pressure 1&2", "inhg", {15, 20, 25, 29.92, 35, 40, 45, 50, 55, 60}},
        {"Tachometer 1&2", "rpm", {0, 500, 750, 1000, 1250, 1500, 1750, 2000, 2250, 2500, 2750, 3000}},
        {"Oil Pressure 1&2", "psi", {0, 40, 50, 60, 70, 80, 90, 100, 110}},
        {"Radiator Coolant Temperature 1&2", "celsius", {15, 50, 60, 70, 80, 90, 100, 110}},
    };
    for (const auto& f : faces) {
        SCOPED_TRACE(f.gauge);
        panel::PlacedGauge* g = Placed(f.gauge);
        ELEMENT_NEEDLE* odd = Needle(f.gauge, kOdd);
        const panel::Bitmap& face = *g->elements[0]->bitmaps[0];
        std::vector<std::pair<int, int>> legend;  // the cream ink
        for (int y = 0; y < face.height; ++y)
            for (int x = 0; x < face.width; ++x) {
                const uint8_t* q = face.at(x, y);
                if (q[3] == 255 && q[0] >= 100 && q[2] <= 0.88 * q[0]) legend.push_back({x, y});
            }
        ASSERT_GT(legend.size(), 150u);
        const panel::Unit* u = panel::Dictionary::Builtin().ByToken(odd->source_var.id)->FindUnit(f.unit);
        ASSERT_NE(u, nullptr);
        // The even needle out of the way, at the bottom of its table.
        panel_.variables().Set(Needle(f.gauge, kEven)->source_var.id, -1e9);
        for (double reading : f.readings) {
            panel_.variables().Set(odd->source_var.id, reading * u->scale + u->offset);
            ASSERT_TRUE(Settle());
            size_t covered = 0;
            for (const auto& [x, y] : legend) covered += std::memcmp(face.at(x, y), g->canvas.at(x, y), 4) != 0;
            EXPECT_LE(covered, legend.size() / 20) << "at " << reading << " " << f.unit << ", " << covered << " of "
                                                   << legend.size() << " legend pixels covered";
        }
    }
}

}  // namespace
