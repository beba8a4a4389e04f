// The lint command for hosts without fork() and POSIX signals (the Windows
// host): one line saying so, exit 1.
#include <cstdio>

#include "commands.h"

namespace panelhost {

int RunLint(const Args&) {
    std::fprintf(stderr, "panelhost: lint is not built into this host (it runs each gauge in a forked child)\n");
    return 1;
}

}  // namespace panelhost
