// artgen: draws the modules' bitmaps at build time.
//
//   artgen kestrin OUT_DIR [--font-dir DIR]       every bitmap of Kestrin.gau
//   artgen brennox OUT_DIR [--font-dir DIR]       every picture of Brennox.gau
//   artgen vellard OUT_DIR [--font-dir DIR]       every picture of Vellard.gau
//   artgen cards OUT_DIR NAME=WxHxBPP[/X,Y,W,H] ...
//                                                 plain cards, labelled NAME,
//                                                 each box left pure black
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "art.h"

// Draws build-time bitmaps from the command line. The first "--font-dir DIR" pair found is removed
// before anything else and sets the font directory. Exactly two remaining arguments, a module name
// and OUT_DIR, run that module's drawer; a failure prints its message and exits 1. The "cards"
// mode takes OUT_DIR and one or more specs and handles them in order, so cards before a bad spec
// are already written when it exits 2. For example, "dial=64x32x8/4,4,10,10" writes
// OUT_DIR/dial.bmp: 64×32 pixels at 8 bits, labelled "dial", with a 10×10 box at (4,4) cleared.
// Any other argument list prints usage and exits 2.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--font-dir") {
            artgen::SetFontDir(args[i + 1]);
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            break;
        }
    }
    std::string err;
    using Mode = bool (*)(const std::string&, std::string*);
    const std::pair<const char*, Mode> modules[] = {
        {"kestrin", artgen::DrawKestrin},
        {"brennox", artgen::DrawBrennox},
        {"vellard", artgen::DrawVellard},
    };
    for (const auto& [name, draw] : modules) {
        if (args.size() != 2 || args[0] != name) continue;
        if (!draw(args[1], &err)) {
            std::fprintf(stderr, "artgen: %s\n", err.c_str());
            return 1;
        }
        return 0;
    }
    if (args.size() >= 3 && args[0] == "cards") {
        for (size_t i = 2; i < args.size(); ++i) {
            const std::string& spec = args[i];
            const size_t eq = spec.find('=');
            int w = 0, h = 0, bpp = 0, bx = 0, by = 0, bw = 0, bh = 0, used = 0;
            const char* size = spec.c_str() + eq + 1;
            const bool sized = eq != std::string::npos && eq != 0 &&
                               std::sscanf(size, "%dx%dx%d%n", &w, &h, &bpp, &used) == 3 && w > 0 && h > 0 &&
                               (bpp == 8 || bpp == 24);
            int rest = 0;
            const bool boxed = sized && size[used] == '/';
            if (!sized || (size[used] != '\0' && !boxed) ||
                (boxed && (std::sscanf(size + used, "/%d,%d,%d,%d%n", &bx, &by, &bw, &bh, &rest) != 4 ||
                           size[used + rest] != '\0' || bw <= 0 || bh <= 0))) {
                std::fprintf(stderr, "artgen: bad card '%s': want NAME=WxHxBPP[/X,Y,W,H], BPP 8 or 24\n",
                             spec.c_str());
                return 2;
            }
            const std::string name = spec.substr(0, eq);
            artgen::Picture p(w, h, bpp);
            artgen::DrawCard(p, name);
            if (boxed) artgen::ClearBox(p, bx, by, bw, bh);
            if (!p.Write(args[1] + "/" + name + ".bmp", &err)) {
                std::fprintf(stderr, "artgen: %s\n", err.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: artgen kestrin|brennox|vellard OUT_DIR [--font-dir DIR]\n"
                 "       artgen cards OUT_DIR NAME=WxHxBPP[/X,Y,W,H] ...\n");
    return 2;
}
