// Calibration tables to needle turns; the rule is written in calibration.h.
#include "module/calibration.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "host_limits.h"

namespace panel {
namespace {

// Shortest form that reads back the same, as the reports print numbers.
std::string Format(double v) {
    // Tries 1 to 17 significant digits and keeps the first that reads back equal; 0.1 stops at
    // "0.1". If none matches, the 17-digit form is returned.
    char buf[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

}  // namespace

double ScreenDirection(double px, double py, double x, double y) {
    // atan2(dx, -dy) measures clockwise from up because y grows downwards. A point directly above
    // gives 0, to the right 90, below 180, and to the left -90, which becomes 270.
    const double d = std::atan2(x - px, -(y - py)) * (180.0 / std::numbers::pi);
    return d < 0 ? d + 360.0 : d;
}

bool Calibration::Build(double pivot_x, double pivot_y, const std::vector<CalPoint>& table, std::string* err) {
    if (table.empty()) {
        *err = "calibration table has no entries";
        return false;
    }
    values_.clear();
    turns_.clear();
    // A table whose last value is below its first is falling; equal ends count as rising.
    sign_ = table.back().value < table.front().value ? -1.0 : 1.0;
    double previous = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const CalPoint& e = table[i];
        if (!std::isfinite(e.value)) {
            *err = "calibration entry " + std::to_string(i) + " has a value that is not a finite number";
            return false;
        }
        if (std::fabs(e.value) > kMaxCalibrationValue) {
            *err = "calibration entry " + std::to_string(i) + " has value " + Format(e.value) + ", beyond the " +
                   Format(kMaxCalibrationValue) + " a table may hold either side of 0";
            return false;
        }
        // Multiplying by sign_ lets one test cover both orders; equal neighbours pass.
        if (i > 0 && (e.value - table[i - 1].value) * sign_ < 0) {
            *err = "calibration entry " + std::to_string(i) + " breaks the table's " +
                   (sign_ > 0 ? "rising" : "falling") + " order of values";
            return false;
        }
        // A point on the pivot has no direction.
        if (e.x == pivot_x && e.y == pivot_y) {
            *err = "calibration entry " + std::to_string(i) + " lies on the needle's pivot";
            return false;
        }
        const double dir = ScreenDirection(pivot_x, pivot_y, e.x, e.y);
        if (i == 0) {
            first_direction_ = dir;
            turns_.push_back(0);
        } else {
            // The clockwise step from the previous entry, from 0 up to under 360. Previous 350 and
            // this 10 give 20; a point 10 degrees counter-clockwise gives 350.
            double step = std::fmod(dir - previous + 360.0, 360.0);
            if (step >= 360.0) step = 0;  // rounding of a step just under zero
            turns_.push_back(turns_.back() + step);
        }
        previous = dir;
        values_.push_back(e.value);
    }
    // A NaN reading falls back to this value: the first entry of a rising table, the last of a
    // falling one.
    lowest_ = sign_ > 0 ? values_.front() : values_.back();
    return true;
}

double Calibration::TurnAt(double reading) const {
    if (std::isnan(reading)) reading = lowest_;
    // In u = sign * value the table rises (not strictly).
    const double u = sign_ * reading;
    // Readings beyond either end clamp to that end's turn.
    if (u <= sign_ * values_.front()) return turns_.front();
    if (u >= sign_ * values_.back()) return turns_.back();
    // Finds the first entry above u. Equal neighbours never divide by zero, since reaching i means
    // u >= lo. For values 0, 100, 200 with turns 0, 90, 180, reading 150 gives t = 0.5 and turn
    // 135.
    for (size_t i = 0; i + 1 < values_.size(); ++i) {
        const double lo = sign_ * values_[i], hi = sign_ * values_[i + 1];
        if (u < hi) {
            const double t = (u - lo) / (hi - lo);
            return turns_[i] + t * (turns_[i + 1] - turns_[i]);
        }
    }
    return turns_.back();
}

bool BuildNeedleCalibration(const ELEMENT_NEEDLE& n, Calibration* out, std::string* err) {
    std::vector<CalPoint> table;
    // An empty table still reaches Build, which refuses it.
    table.reserve(n.nonlinearity_count);
    for (uint32_t i = 0; i < n.nonlinearity_count; ++i)
        table.push_back({double(n.nonlinearity[i].point.x), double(n.nonlinearity[i].point.y), n.nonlinearity[i].value});
    return out->Build(n.header.position.x, n.header.position.y, table, err);
}

double Calibration::DirectionOf(double turn) const {
    // fmod keeps the sign of a negative sum, hence the correction below. First direction 300 plus
    // turn 90 gives 30.
    double d = std::fmod(first_direction_ + turn, 360.0);
    if (d < 0) d += 360.0;
    return d;
}

}  // namespace panel
