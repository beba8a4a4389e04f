// Panel layout files: a panel's size, its background (a colour or a
// picture), its update rate, and its gauges, each placed once:
//
//   {"size": [1280, 800], "background": "#2a2d30", "rate": 30,
//    "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed",
//                "position": [20, 20], "size": [156, 156]}]}
//
// A gauge's size defaults to its own (what probe reports). Module files are
// found beside the layout, then in the modules folder given to the host.
// Errors name the file, the line and the field.
//
// Gauges update in the order listed, each once per update, and are drawn in
// that order. A gauge that reads state of its module that another gauge
// computes in its own update must be listed after that gauge, or it shows
// the previous update's value: the bomb sight ("Sight") reads the edge
// distance that the angle selector ("Switchbb") works out for the angle a
// click has just set, so "Switchbb" comes first. A module's definitions do
// not say which gauges share such state, so the host cannot check the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace panel {

struct LayoutGauge {
    std::string module;  // as written
    std::string gauge;
    int x = 0, y = 0;
    int width = 0, height = 0;  // 0: the gauge's own size
    std::string where;          // "file:line: gauges[3]"
};

struct Layout {
    std::string path;
    int width = 0, height = 0;
    uint8_t colour[3] = {0, 0, 0};
    std::string picture;  // background picture, resolved path; empty: the colour
    double rate = 30;     // updates per second
    std::vector<LayoutGauge> gauges;  // in update and drawing order
};

constexpr int kMaxPanelSide = 8192;
constexpr double kMaxRate = 1000;
constexpr size_t kMaxLayoutGauges = 1024;  // gauges one layout places
constexpr size_t kMaxFileName = 4096;      // bytes of a module or picture file name
// Pixels a panel's gauges may hold together: their canvases and scaled
// pictures whole, and the cards drawn for missing gauges as far as they lie
// on the panel. Four times a 4K screen.
constexpr uint64_t kMaxGaugePixels = uint64_t(1) << 25;

bool LoadLayout(const std::string& path, Layout* out, std::string* err);

// Where a module file named in a layout lies: beside the layout if there,
// else in modules_dir.
std::string ResolveModule(const Layout& layout, const std::string& module, const std::string& modules_dir);

}  // namespace panel
