// The sheet command for builds without cairo (the Windows host): one line
// saying so, exit 1.
#include <cstdio>

#include "commands.h"

namespace panelhost {

int RunSheet(const Args&) {
    std::fprintf(stderr, "panelhost: sheet is not built into this host (it has no cairo)\n");
    return 1;
}

}  // namespace panelhost
