// Bounds on everything the host walks in a module: no list or chain is
// followed further than this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace panel {

constexpr size_t kMaxGauges = 256;          // gauges in one Linkage
constexpr size_t kMaxElements = 64;         // elements in one gauge
constexpr size_t kMaxListEntries = 64;      // any table or list
constexpr size_t kMaxNameLength = 64;       // gauge name characters
constexpr size_t kMaxSettleUpdates = 100000;  // updates --settle may run
constexpr size_t kMaxTracedReads = 1000000;  // variable reads kept in the trace
// Geometry and values a module declares. With every coordinate within
// kMaxCoordinate and every picture and box within kMaxCanvasSide on a side,
// no sum or product the host forms in int overflows, and a calibration table
// within kMaxCalibrationValue keeps every difference of its values, and so
// every turn, finite.
constexpr int kMaxCanvasSide = 16384;         // a gauge's canvas, a mouse box, on a side
constexpr int32_t kMaxCoordinate = 1 << 20;   // |x|, |y| of a position, pivot offset or box corner
constexpr double kMaxCalibrationValue = 1e15; // |value| of a calibration entry
constexpr size_t kMaxModuleBytes = size_t(256) << 20;  // a module file, read whole before loading

}  // namespace panel
