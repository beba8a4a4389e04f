// Reading panel layout files.
#include "layout/layout.h"

#include <filesystem>
#include <map>
#include <utility>

#include "base/quote.h"
#include "draw/colour.h"
#include "source/json_file.h"

namespace panel {
namespace {

// Reads a two-element array of whole numbers, each within [min, max], into *a and *b. Both are
// read into locals first, so on any failure *a and *b are left as they were. The narrowing to int
// keeps the value because every caller here passes bounds within ±kMaxPanelSide.
bool Pair(const JsonFile& f, const JsonPtr& at, long long min, long long max, int* a, int* b, std::string* err) {
    if (!f.Has(at)) return (*err = f.Error(at, "missing"), false);
    const auto& v = f.root().at(at);
    if (!v.is_array() || v.size() != 2) return (*err = f.Error(at, "must be a pair [a, b] of whole pixels"), false);
    long long x = 0, y = 0;
    if (!f.Int(at / 0, min, max, &x, err) || !f.Int(at / 1, min, max, &y, err)) return false;
    *a = int(x);
    *b = int(y);
    return true;
}

// A file name as a layout gives it: a path cannot hold a NUL, and a name
// with control characters is surely a slip.
bool FileName(const JsonFile& f, const JsonPtr& at, const std::string& name, std::string* err) {
    // The length is checked before the bytes, so an over-long name is reported by its size and is
    // not scanned.
    if (name.size() > kMaxFileName)
        return (*err = f.Error(at, "a file name of " + std::to_string(name.size()) + " bytes, over " +
                                       std::to_string(kMaxFileName)),
                false);
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Rejects bytes 0x00 to 0x1F and 0x7F. Bytes 0x80 and above pass, so UTF-8 names are
        // accepted.
        if (u < 0x20 || u == 0x7F)
            return (*err = f.Error(at, Quote(name) + " holds " + (u == 0 ? "a NUL byte" : "a control character") +
                                           ", which no file name here may"),
                    false);
    }
    return true;
}

}  // namespace

// Fills *out only after the whole file has passed every check. On failure *out is untouched and
// *err names the file, the line and the field.
bool LoadLayout(const std::string& path, Layout* out, std::string* err) {
    JsonFile f;
    if (!f.Load(path, err)) return false;
    const auto& root = f.root();
    if (!root.is_object()) return (*err = f.Error(JsonPtr(), "a layout is a JSON object"), false);
    // A key not in this set fails the load, so a misspelt field is reported rather than ignored.
    for (const auto& [key, _] : root.items())
        if (key != "size" && key != "background" && key != "rate" && key != "gauges")
            return (*err = f.Error((JsonPtr() / key), "unknown field"), false);
    Layout l;
    l.path = path;
    if (!Pair(f, JsonPtr("/size"), 1, kMaxPanelSide, &l.width, &l.height, err)) return false;
    if (root.contains("background")) {
        std::string bg;
        if (!f.String(JsonPtr("/background"), &bg, err)) return false;
        // A leading '#' selects the colour reading. Any other text is taken as a picture file
        // name.
        if (!bg.empty() && bg[0] == '#') {
            if (!ParseColour(bg, l.colour)) return (*err = f.Error(JsonPtr("/background"), "a colour is #rrggbb"), false);
        } else {
            if (!FileName(f, JsonPtr("/background"), bg, err)) return false;
            // The picture is resolved against the layout's folder, not the working directory. By
            // std::filesystem's operator/, an absolute name replaces that folder. Only the .png
            // extension is checked, not whether the file exists.
            const std::filesystem::path p = std::filesystem::path(path).parent_path() / bg;
            if (p.extension() != ".png") return (*err = f.Error(JsonPtr("/background"), "is neither #rrggbb nor a .png picture"), false);
            l.picture = p.string();
        }
    }
    if (root.contains("rate")) {
        if (!f.Number(JsonPtr("/rate"), &l.rate, err)) return false;
        // The negated range also rejects a NaN, since every comparison with NaN is false.
        if (!(l.rate >= 1 && l.rate <= kMaxRate))
            return (*err = f.Error(JsonPtr("/rate"), "updates per second, from 1 to 1000"), false);
    }
    const JsonPtr gauges("/gauges");
    if (!root.contains("gauges") || !root["gauges"].is_array())
        return (*err = f.Error(gauges, "must be a list of placed gauges"), false);
    // The count is checked before any entry is read, so an oversized list fails at once.
    if (root["gauges"].size() > kMaxLayoutGauges)
        return (*err = f.Error(gauges, std::to_string(root["gauges"].size()) + " gauges, more than the " +
                                           std::to_string(kMaxLayoutGauges) + " a panel may place"),
                false);
    // Each module file name and gauge name placed, to the first place it is.
    std::map<std::pair<std::string, std::string>, std::string> placed;
    for (size_t i = 0; i < root["gauges"].size(); ++i) {
        const JsonPtr at = gauges / i;
        if (!root.at(at).is_object()) return (*err = f.Error(at, "a placed gauge is an object"), false);
        for (const auto& [key, _] : root.at(at).items())
            if (key != "module" && key != "gauge" && key != "position" && key != "size")
                return (*err = f.Error(at / key, "unknown field"), false);
        LayoutGauge g;
        // Position may go down to -kMaxPanelSide, so a gauge may hang past the panel's left or top
        // edge.
        if (!f.String(at / "module", &g.module, err) || !f.String(at / "gauge", &g.gauge, err) ||
            !Pair(f, at / "position", -kMaxPanelSide, kMaxPanelSide, &g.x, &g.y, err))
            return false;
        if (g.module.empty()) return (*err = f.Error(at / "module", "must name a module file"), false);
        if (!FileName(f, at / "module", g.module, err)) return false;
        // When size is absent, width and height stay 0, which means the gauge's own size.
        if (f.Has(at / "size") && !Pair(f, at / "size", 1, kMaxPanelSide, &g.width, &g.height, err)) return false;
        g.where = path + ":" + std::to_string(f.LineOf(at)) + ": " + FieldName(at, f.root());
        // The key uses the module's file name without its folder. So "a/X.gau" and "b/X.gau"
        // placing the same gauge count as one placement. emplace keeps the first entry's where, so
        // the error can point back to it.
        const auto [first, fresh] =
            placed.emplace(std::make_pair(std::filesystem::path(g.module).filename().string(), g.gauge), g.where);
        if (!fresh)
            return (*err = f.Error(at / "gauge", "gauge " + Quote(g.gauge) + " of " + QuoteIfNeeded(g.module) +
                                                     " is placed twice (first at " + first->second + ")"),
                    false);
        l.gauges.push_back(g);
    }
    *out = l;
    return true;
}

// Checks with an error_code overload, so a path that cannot be examined falls through instead of
// throwing. An absolute module name yields itself beside the layout, and also when absent. A name
// under modules_dir is returned without any check that it exists.
std::string ResolveModule(const Layout& layout, const std::string& module, const std::string& modules_dir) {
    const std::filesystem::path beside = std::filesystem::path(layout.path).parent_path() / module;
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec)) return beside.string();
    if (std::filesystem::path(module).is_absolute()) return module;
    return (std::filesystem::path(modules_dir) / module).string();
}

}  // namespace panel
