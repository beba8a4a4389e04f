// The pictures of Brennox.gau and Vellard.gau, one file per distinct
// picture under the names their resource scripts list. Until the artwork is
// drawn each is a card of its exact size and depth labelled by the picture
// it stands for.
#include <numbers>

#include "art.h"

namespace artgen {
namespace {

struct PictureSpec {
    const char* file;  // as named in the resource script
    int width, height, bpp;
    const char* label;  // the picture it stands for
    void (*draw)(Picture&, const char* label);
};

void Card(Picture& p, const char* label) { DrawCard(p, label); }

// The front bezel of a twin-scale dial: a card with a see-through window,
// since a whole card drawn last would hide the face and needles, a hub over
// each side pivot, (40, 126) and (211, 126), covering the needles' tails,
// and its label on the strip above the window.
void BezelCard(Picture& p, const char* label) {
    DrawCard(p, label);
    cairo_t* cr = p.cr();
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 24, 40, p.width() - 48, p.height() - 64);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgb(cr, 0.55, 0.6, 0.7);
    for (const double x : {40.5, 211.5}) {
        cairo_arc(cr, x, 126.5, 9, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
    }
    p.UseFont("DejaVuSans-Bold.ttf", 16);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.92);
    p.CentredText(label, p.width() / 2.0, 20);
}

const PictureSpec kBrennox[] = {
    {"manifold_face", 251, 251, 8, "MANIFOLD PRESSURE", Card},
    {"tacho_face", 251, 251, 8, "TACHOMETER", Card},
    {"oilpres_face", 251, 251, 8, "OIL PRESSURE", Card},
    {"oiltemp_face", 251, 251, 8, "OIL TEMPERATURE", Card},
    {"cht_face", 251, 251, 8, "CYL HEAD TEMPERATURE", Card},
    {"coolant_face", 251, 251, 8, "COOLANT TEMPERATURE", Card},
    {"front_bezel", 251, 251, 8, "front bezel", BezelCard},
    {"centre_needle_1", 126, 13, 8, "centre needle 1", Card},
    {"centre_needle_2", 126, 13, 8, "centre needle 2", Card},
    {"centre_needle_3", 126, 13, 8, "centre needle 3", Card},
    {"centre_needle_4", 126, 13, 8, "centre needle 4", Card},
    {"side_needle", 78, 7, 8, "side needle", Card},
};

const PictureSpec kVellard[] = {
    {"suction_instrument", 208, 208, 8, "SUCTION instrument", Card},
    {"suction_face", 208, 208, 8, "SUCTION dial face", Card},
    {"suction_needle", 120, 21, 8, "suction needle", Card},
};

template <size_t N>
bool DrawAll(const PictureSpec (&pictures)[N], const std::string& out_dir, std::string* err) {
    for (const PictureSpec& s : pictures) {
        Picture p(s.width, s.height, s.bpp);
        s.draw(p, s.label);
        if (!p.Write(out_dir + "/" + s.file + ".bmp", err)) return false;
    }
    return true;
}

}  // namespace

bool DrawBrennox(const std::string& out_dir, std::string* err) { return DrawAll(kBrennox, out_dir, err); }
bool DrawVellard(const std::string& out_dir, std::string* err) { return DrawAll(kVellard, out_dir, err); }

}  // namespace artgen
