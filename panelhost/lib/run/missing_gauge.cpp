// The card drawn where a gauge could not be loaded: an empty bordered box
// lettered with the gauge's name and why it is missing.
#include <cairo.h>

#include <new>
#include <sstream>
#include <vector>

#include "run/panel_run.h"

namespace panel {

Bitmap DrawMissingGauge(int width, int height, const Rect& part, const std::string& name, const std::string& reason) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part.width, part.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw std::bad_alloc();
    }
    cairo_t* cr = cairo_create(s);
    // The whole card is drawn, shifted so that the part lands on the surface.
    cairo_translate(cr, -part.x, -part.y);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.17);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.85, 0.25, 0.2);
    cairo_set_line_width(cr, 2);
    cairo_rectangle(cr, 1, 1, width - 2, height - 2);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 12);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.9);
    cairo_move_to(cr, 6, 18);
    cairo_show_text(cr, name.c_str());
    // The reason, wrapped by words to the card.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    std::istringstream words(reason);
    std::string word, line;
    double y = 34;
    auto flush = [&] {
        cairo_move_to(cr, 6, y);
        cairo_show_text(cr, line.c_str());
        y += 13;
        line.clear();
    };
    while (words >> word) {
        const std::string next = line.empty() ? word : line + " " + word;
        cairo_text_extents_t ext;
        cairo_text_extents(cr, next.c_str(), &ext);
        if (ext.x_advance > width - 12 && !line.empty()) {
            flush();
            line = word;
        } else {
            line = next;
        }
    }
    if (!line.empty()) flush();
    cairo_destroy(cr);
    cairo_surface_flush(s);
    Bitmap out;
    try {
        out = Bitmap::Make(part.width, part.height);
    } catch (const std::bad_alloc&) {
        cairo_surface_destroy(s);
        throw;
    }
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int yy = 0; yy < part.height; ++yy) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(data + size_t(yy) * size_t(stride));
        uint8_t* o = out.row(yy);
        for (int x = 0; x < part.width; ++x) {
            const uint32_t p = in[x];  // premultiplied ARGB in a native word, as ours is premultiplied
            o[4 * x] = uint8_t(p >> 16);
            o[4 * x + 1] = uint8_t(p >> 8);
            o[4 * x + 2] = uint8_t(p);
            o[4 * x + 3] = uint8_t(p >> 24);
        }
    }
    cairo_surface_destroy(s);
    return out;
}

}  // namespace panel
