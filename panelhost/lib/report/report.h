// JSON views of a module and of a panel's state, as the command line prints
// them. Field names are stable: other tools read them.
#pragma once

#include <nlohmann/json.hpp>

#include "module/module.h"
#include "panel/panel.h"

namespace panel {

using Json = nlohmann::ordered_json;

// A number, or for values that are not finite the strings "nan", "inf" and
// "-inf". Finite numbers print in their shortest round-trip form.
Json Number(double v);

// A report as text, indented by two. Strings from a module or its path need
// not be UTF-8: each invalid byte becomes U+FFFD rather than an exception.
std::string ReportText(const Json& report);

// Everything the module declares: records, gauges, elements, mouse lists,
// resources and version strings.
Json DescribeModule(const Module& module);

// Each placed gauge's element states, the active failures, the key events,
// the diagnostics, and the variable reads when tracing.
Json DescribePanel(const Panel& panel);

// The mouse area under a point: its index, cursor (number and name) and
// help id; an empty object when the point lies in no area.
Json DescribeArea(const MouseArea& area);

}  // namespace panel
