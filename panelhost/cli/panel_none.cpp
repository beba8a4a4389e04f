// The whole-panel commands for hosts without the POSIX pipes and cairo they
// use (the Windows host): one line saying so, exit 1.
#include <cstdio>

#include "commands.h"

namespace panelhost {
namespace {

int NotBuilt(const char* what) {
    std::fprintf(stderr, "panelhost: %s is not built into this host (whole panels run on the Linux host)\n", what);
    return 1;
}

}  // namespace

int RunPanelRender(const Args&) { return NotBuilt("render --panel"); }
int RunVideo(const Args&) { return NotBuilt("video"); }
int RunRecord(const Args&) { return NotBuilt("record"); }
int RunLive(const Args&) { return NotBuilt("live"); }
int RunView(const Args&) { return NotBuilt("view"); }
int RunServe(const Args&) { return NotBuilt("serve"); }

}  // namespace panelhost
