// panelhost's subcommands list, probe and render (a gauge), and the values
// options take.
#include "commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/output_file.h"
#include "base/quote.h"
#include "host_limits.h"
#include "panel/panel.h"
#include "call/watchdog.h"
#include "draw/png_reader.h"
#include "draw/png_writer.h"
#include "draw/raster.h"
#include "report/report.h"
#include "source/dictionary.h"

namespace panelhost {

using panel::Json;
namespace {

// Decimal, or hexadecimal with 0x; never octal, so 010 is ten.
int Base(const std::string& digits) {
    // "0x1F" is read in base 16. A bare "0x" has only two characters, so it is read in base 10,
    // and strtoull stops at the 'x', which ParseWhole then refuses.
    return digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') ? 16 : 10;
}

// Takes at most three characters and a value up to 255: "255" is accepted, while "256" and "0255"
// are refused.
bool ParseByte(const std::string& s, uint8_t* out) {
    uint64_t v = 0;
    if (s.empty() || s.size() > 3 || !ParseWhole(s, 255, &v)) return false;
    *out = uint8_t(v);
    return true;
}

// The suffix test ignores case, so "a.PNG" counts as a picture.
bool EndsWithPng(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

}  // namespace

// Requiring a leading digit refuses "-3", "+3" and " 3". The end check refuses trailing text, as
// in "6x". errno catches a value beyond unsigned long long, and max bounds the rest.
bool ParseWhole(const std::string& s, uint64_t max, uint64_t* out) {
    // strtoull would take a sign or leading spaces.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, Base(s));
    if (errno != 0 || end != s.c_str() + s.size() || v > max) return false;
    *out = v;
    return true;
}

bool ParseSigned(const std::string& s, int32_t* out) {
    // A negative value may have a magnitude one above INT32_MAX. So "-2147483648" reads as
    // INT32_MIN, while "2147483648" is refused. "--5" fails because "-5" does not start with a
    // digit.
    const bool negative = !s.empty() && s[0] == '-';
    uint64_t magnitude = 0;
    if (!ParseWhole(negative ? s.substr(1) : s, uint64_t(INT32_MAX) + (negative ? 1 : 0), &magnitude)) return false;
    *out = int32_t(negative ? -int64_t(magnitude) : int64_t(magnitude));
    return true;
}

bool ParseSize(const std::string& text, int min, int max, int* w, int* h) {
    const size_t x = text.find('x');
    // Only the first 'x' counts, and any other character outside the digits, including a second
    // 'x', fails the loop below. The 11-character limit with a digit on each side leaves at most
    // nine digits a side, which fits in a long. "8x8" passes here and then fails a minimum of 16.
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    const long width = std::strtol(text.substr(0, x).c_str(), nullptr, 10);
    const long height = std::strtol(text.substr(x + 1).c_str(), nullptr, 10);
    if (width < min || width > max || height < min || height > max) return false;
    *w = int(width);
    *h = int(height);
    return true;
}

// Only text before the first '=' is the token. A name starting with a non-digit is looked up in
// the dictionary. Otherwise the name must be a whole number from 1, and an empty name fails
// ParseWhole. "61=3" gives token 61 and value 3, while "x=1" names no variable.
bool ParseSetting(const std::string& text, uint32_t* token, double* value, std::string* why) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return (*why = "needs TOKEN=VALUE", false);
    const std::string name = text.substr(0, eq);
    uint64_t t = 0;
    if (!name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]))) {
        // A name from the variable dictionary.
        const panel::VariableEntry* entry = panel::Dictionary::Builtin().Find(name);
        if (!entry) return (*why = "no variable is named " + panel::Quote(name) + " (panelhost vars lists them)", false);
        t = entry->token;
    } else if (!ParseWhole(name, UINT32_MAX, &t) || t == 0) {
        return (*why = "token is not a whole number from 1 to 4294967295", false);
    }
    if (!ParseValue(text.substr(eq + 1), value)) return (*why = "value is not a decimal number, nan, inf or -inf", false);
    *token = uint32_t(t);
    return true;
}

bool ParseClick(const std::string& text, std::string* gauge, int* x, int* y, std::string* why) {
    // Both searches run from the right, so a gauge name may hold '@' or ','. "a@b@1,2" gives gauge
    // "a@b" at 1,2, while "A@1" has no comma and fails. An empty gauge, or a comma before the '@',
    // fails too.
    const size_t at = text.rfind('@'), comma = text.rfind(',');
    int32_t px = 0, py = 0;
    if (at == std::string::npos || at == 0 || comma == std::string::npos || comma < at ||
        !ParseSigned(text.substr(at + 1, comma - at - 1), &px) || !ParseSigned(text.substr(comma + 1), &py))
        return (*why = "needs GAUGE@X,Y with whole-number pixels", false);
    *gauge = text.substr(0, at);
    *x = px;
    *y = py;
    return true;
}

int Fail(const std::string& message, int code) {
    // Every message is written to stderr with the "panelhost: " prefix. The caller chooses the
    // exit code.
    std::fprintf(stderr, "panelhost: %s\n", message.c_str());
    return code;
}

// Found from the program's own file, whatever the working directory: under
// an install prefix, PREFIX/bin/panelhost beside PREFIX/lib/panelhost/modules;
// in the build tree, build/bin/panelhost beside build/modules.
std::string DefaultModulesDir() {
    std::error_code ec;
    // /proc/self/exe exists only on Linux. Where it cannot be read, the relative "build/modules"
    // is used, resolved from the working directory.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "build/modules";
    // The grandparent of the executable: /opt/x/bin/panelhost gives /opt/x.
    const std::filesystem::path prefix = exe.parent_path().parent_path();
    const std::filesystem::path installed = prefix / "lib" / "panelhost" / "modules";
    if (std::filesystem::is_directory(installed, ec)) return installed.string();
    // Used whether or not it exists; a missing folder shows up only when a module is loaded.
    return (prefix / "modules").string();
}

bool ParseBackdrop(const std::string& text, Backdrop* out, std::string* why) {
    const bool hex = !text.empty() && text[0] == '#';
    // Text of only digits and commas is taken as R,G,B. Anything else that is not '#' must be a
    // .png name.
    const bool decimal = !text.empty() && text.find_first_not_of("0123456789,") == std::string::npos;
    if (hex || decimal) {
        Backdrop b;
        b.kind = Backdrop::kColour;
        bool ok = false;
        if (hex) {
            ok = text.size() == 7 && std::all_of(text.begin() + 1, text.end(),
                                                  [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
            // The loop runs only after the seven-character check, so stoul always sees two hex
            // digits: "#1a2b3c" gives 0x1a, 0x2b, 0x3c.
            for (size_t k = 0; ok && k < 3; ++k) b.rgb[k] = uint8_t(std::stoul(text.substr(1 + 2 * k, 2), nullptr, 16));
        } else {
            // c2 stays npos when there is no first comma. Then "10,20", a third comma as in
            // "1,2,3,4", or an empty part such as "1,,3" all fail.
            const size_t c1 = text.find(','), c2 = c1 == std::string::npos ? c1 : text.find(',', c1 + 1);
            ok = c2 != std::string::npos && text.find(',', c2 + 1) == std::string::npos &&
                 ParseByte(text.substr(0, c1), &b.rgb[0]) && ParseByte(text.substr(c1 + 1, c2 - c1 - 1), &b.rgb[1]) &&
                 ParseByte(text.substr(c2 + 1), &b.rgb[2]);
        }
        if (!ok) return (*why = "a colour is #rrggbb or R,G,B with each from 0 to 255", false);
        *out = b;
        return true;
    }
    if (!EndsWithPng(text)) return (*why = "neither a colour (#rrggbb or R,G,B) nor a .png file", false);
    out->kind = Backdrop::kPicture;
    // Only the name's suffix is checked here; the file is read later, in Start.
    out->path = text;
    return true;
}

// The grammar is checked by hand before strtod, so strtod never meets hex, "infinity" or leading
// spaces. "1." and ".5" pass because the mantissa counts digits on both sides of the point, while
// "." and "1e" fail.
bool ParseValue(const std::string& text, double* out) {
    const size_t n = text.size();
    size_t i = 0;
    const bool signed_ = n > 0 && (text[0] == '+' || text[0] == '-');
    if (signed_) ++i;
    const std::string body = text.substr(i);
    // A signed "inf" takes its sign from text[0]. "nan" is accepted only unsigned, so "-nan" falls
    // through to the digit check and fails.
    if (body == "inf") return (*out = text[0] == '-' ? -HUGE_VAL : HUGE_VAL), true;
    if (body == "nan" && !signed_) return (*out = std::nan("")), true;
    auto digits = [&] {
        const size_t from = i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i - from;
    };
    size_t mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    if (i != n) return false;
    errno = 0;
    *out = std::strtod(text.c_str(), nullptr);
    // Only overflow to infinity is refused, e.g. "1e999". Underflow such as "1e-999" also sets
    // ERANGE but yields a finite value and is accepted.
    return !(errno == ERANGE && std::isinf(*out));
}

bool ReadScript(const Args& args, bool want_output, Script* out, std::string* err) {
    // at(0) relies on ParseArgs having required the MODULE operand.
    out->module = args.operands.at(0);
    out->trace_vars = args.Has("--trace-vars");
    // Without --watchdog, the Script's own initial value stays.
    out->watchdog = args.Number("--watchdog", out->watchdog);
    // Options are replayed in command-line order, so the ops run in the order they were typed. The
    // values of --set, --click and --backdrop are parsed again from their text.
    for (const Given& g : args.given) {
        const std::string name = g.option->name;
        std::string why;
        if (name == "--gauge") {
            out->gauges.push_back(g.value);
        } else if (name == "--set") {
            Op op(Op::kSet);
            ParseSetting(g.value, &op.token, &op.value, &why);
            out->ops.push_back(op);
        } else if (name == "--frames") {
            Op op(Op::kFrames);
            op.count = uint64_t(g.number);
            out->ops.push_back(op);
        } else if (name == "--fail" || name == "--unfail") {
            Op op(name == "--fail" ? Op::kFail : Op::kUnfail);
            op.token = uint32_t(g.number);
            out->ops.push_back(op);
        } else if (name == "--settle") {
            out->ops.push_back(Op(Op::kSettle));
        } else if (name == "--service") {
            Op op(Op::kService);
            op.service = int32_t(g.number);
            out->ops.push_back(op);
        } else if (name == "--click") {
            Op op(Op::kClick);
            ParseClick(g.value, &op.gauge, &op.x, &op.y, &why);
            // The argument as written is kept for the error messages below and in RunScript.
            op.arg = g.shown;
            out->ops.push_back(op);
        } else if (name == "--remove" || name == "--place") {
            Op op(name == "--remove" ? Op::kRemove : Op::kPlace);
            op.gauge = g.value;
            op.arg = g.shown;
            out->ops.push_back(op);
        } else if (name == "-o") {
            out->output = g.value;
        } else if (name == "--backdrop") {
            ParseBackdrop(g.value, &out->backdrop, &why);
        }
    }
    auto bad = [err](const std::string& arg, const std::string& why) {
        *err = BadArgument(arg, why);
        return false;
    };
    if (out->gauges.empty()) return (*err = "no --gauge given", false);
    if (want_output && out->output.empty()) return (*err = "no -o FILE.png given", false);
    if (want_output && out->gauges.size() != 1) return (*err = "render takes exactly one --gauge", false);
    // Which gauges are on the panel at each point of the script.
    std::vector<std::string> on_panel = out->gauges, removed;
    for (const Op& op : out->ops) {
        if (op.kind != Op::kClick && op.kind != Op::kRemove && op.kind != Op::kPlace) continue;
        const auto it = std::find(on_panel.begin(), on_panel.end(), op.gauge);
        const bool on = it != on_panel.end();
        if (op.kind == Op::kPlace) {
            if (on) return bad(op.arg, "gauge " + panel::Quote(op.gauge) + " is already on the panel at this point");
            on_panel.push_back(op.gauge);
            continue;
        }
        if (!on) {
            const bool was = std::find(removed.begin(), removed.end(), op.gauge) != removed.end();
            return bad(op.arg, "gauge " + panel::Quote(op.gauge) + " is not " +
                                   (was ? "on the panel at this point: an earlier --remove took it off"
                                        : "placed with --gauge or --place"));
        }
        if (op.kind == Op::kRemove) {
            on_panel.erase(it);
            removed.push_back(op.gauge);
        }
    }
    // For render, the gauge to draw must still be placed at the end: --gauge A --remove A fails
    // here.
    if (want_output && std::find(on_panel.begin(), on_panel.end(), out->gauges[0]) == on_panel.end())
        return (*err = "render: gauge " + panel::Quote(out->gauges[0]) + " is not on the panel at the end", false);
    return true;
}

bool ParseScript(const std::vector<std::string>& args, bool want_output, Script* out, std::string* err) {
    // Empty arguments select the gauge form of render, never render-panel.
    const Command* command = FindCommand(want_output ? "render" : "probe", {});
    Args read;
    if (!ParseArgs(*command, args, &read, err)) return false;
    if (read.help) return (*err = "--help: help is not a script", false);
    return ReadScript(read, want_output, out, err);
}

namespace {

// The gauge of that name on the panel now, or null.
panel::PlacedGauge* OnPanel(const panel::Panel& p, const std::string& name) {
    // Returns the first gauge with that name.
    for (const auto& g : p.gauges())
        if (g->entry->name == name) return g.get();
    return nullptr;
}

// Loads the module, places the gauges and applies the ops; the log of
// clicks and settles goes into `log`.
bool RunScript(const Script& s, panel::Panel& p, Json* log, std::string* err) {
    // The order matters: the module loads, the --gauge list is placed, tracing is set, and the ops
    // run in order.
    panel::Module* m = p.LoadModule(s.module, err);
    if (!m) return false;
    for (const std::string& name : s.gauges)
        if (!p.Place(m, name, err)) return false;
    p.TraceVariables(s.trace_vars);
    Json clicks = Json::array(), settles = Json::array();
    for (const Op& op : s.ops) {
        switch (op.kind) {
            case Op::kSet: p.variables().Set(op.token, op.value); break;
            case Op::kFrames:
                // A count of 0 runs no frames.
                for (uint64_t i = 0; i < op.count; ++i) p.Update();
                break;
            case Op::kSettle: {
                size_t frames = 0;
                // Each settle logs how many frames it took, whether it settled within the panel's
                // limit, and the panel's frame count after it.
                const bool ok = p.Settle(panel::kMaxSettleUpdates, &frames);
                settles.push_back({{"frames", frames}, {"settled", ok}, {"frame", p.updates()}});
                break;
            }
            case Op::kService: p.ServiceRound(op.service); break;
            case Op::kFail: p.SetFailure(op.token, true); break;
            case Op::kUnfail: p.SetFailure(op.token, false); break;
            case Op::kRemove:
                // A gauge that is not there (the arguments were checked, so
                // only by the host's doing) gets the panel's diagnostic.
                p.Remove(OnPanel(p, op.gauge));
                break;
            case Op::kPlace:
                // The panel's error is prefixed with the --place argument as the user wrote it.
                if (!p.Place(m, op.gauge, err)) return (*err = ShownArg(op.arg) + ": " + *err, false);
                break;
            case Op::kClick: {
                const panel::ClickResult r = p.Click(OnPanel(p, op.gauge), op.x, op.y);
                Json c = {{"gauge", op.gauge}, {"x", op.x}, {"y", op.y}, {"frame", p.updates()}, {"hit", r.hit}};
                // The clicked area's description is merged into the entry. A result appears only
                // for a hit.
                c.update(panel::DescribeArea(r.area));
                if (r.hit) c["result"] = r.result;
                clicks.push_back(c);
                break;
            }
        }
    }
    (*log)["clicks"] = clicks;
    (*log)["settles"] = settles;
    return true;
}

}  // namespace

int RunList(const Args& args) {
#if !defined(_WIN32)
    // The watchdog starts before the module is loaded.
    panel::StartWatchdog(args.Number("--watchdog", panel::kDefaultWatchdogSeconds));
#endif
    panel::Panel p;
    std::string err;
    panel::Module* m = p.LoadModule(args.operands.at(0), &err);
    if (!m) return Fail(err);
    if (!panel::PrintStdout(panel::ReportText(panel::DescribeModule(*m)) + "\n", &err)) return Fail(err);
    return 0;
}

// Reads the script, reads a backdrop picture into `picture` when one is
// asked for, and runs the script; on failure prints the error and sets the
// exit code.
bool Start(const Args& args, bool want_output, Script* s, panel::Panel& p, Json* log, int* code,
           panel::Bitmap* picture = nullptr) {
    std::string err;
    // Argument errors exit with code 2. The backdrop picture is read before the script runs, so a
    // bad picture fails before any frames. Probe passes no picture, so its backdrop is never read.
    if (!ReadScript(args, want_output, s, &err)) return (*code = Fail(err, 2), false);
#if !defined(_WIN32)
    panel::StartWatchdog(s->watchdog);
#endif
    if (picture && s->backdrop.kind == Backdrop::kPicture && !panel::ReadPng(s->backdrop.path, picture, &err))
        return (*code = Fail("--backdrop: " + err), false);
    if (!RunScript(*s, p, log, &err)) return (*code = Fail(err), false);
    return true;
}

// floor(n / 2), for negative n too.
int HalfDown(int n) { return n >= 0 ? n / 2 : -((1 - n) / 2); }

// The gauge drawn over its backdrop: a colour fills the picture; a picture
// is centred on the gauge pixel for pixel, neither scaled nor repeated, its
// left edge at floor((gauge width - picture width) / 2) and likewise its
// top. Beyond a smaller picture the gauge's see-through parts stay clear.
panel::Bitmap OverBackdrop(const panel::Bitmap& gauge, const Backdrop& b, const panel::Bitmap& picture) {
    panel::Bitmap out = panel::Bitmap::Make(gauge.width, gauge.height);
    if (b.kind == Backdrop::kColour) {
        // A colour backdrop is always fully opaque.
        const uint8_t rgba[4] = {b.rgb[0], b.rgb[1], b.rgb[2], 255};
        panel::Fill(out, out.bounds(), rgba);
    } else {
        // Gauge 100 wide and picture 101 wide: HalfDown(-1) is -1, so the picture starts one pixel
        // left and its extra column is cut.
        panel::BlitOver(out, out.bounds(), picture, HalfDown(gauge.width - picture.width),
                        HalfDown(gauge.height - picture.height));
    }
    panel::BlitOver(out, out.bounds(), gauge, 0, 0);
    return out;
}

int RunProbe(const Args& args) {
    Script s;
    panel::Panel p;
    Json log;
    int code = 0;
    // Probe takes no output file, and a --backdrop it is given has no effect.
    if (!Start(args, false, &s, p, &log, &code)) return code;
    Json out = panel::DescribePanel(p);
    out["clicks"] = log["clicks"];
    out["settles"] = log["settles"];
    std::string err;
    if (!panel::PrintStdout(panel::ReportText(out) + "\n", &err)) return Fail(err);
    return 0;
}

int RunRender(const Args& args) {
    Script s;
    panel::Panel p;
    Json log;
    int code = 0;
    panel::Bitmap picture;
    if (!Start(args, true, &s, p, &log, &code, &picture)) return code;
    // When no --frames or --settle ran any frame, one update runs so the canvas holds a drawing.
    if (p.updates() == 0) p.Update();  // a gauge is drawn by its first frame
    const panel::PlacedGauge* g = OnPanel(p, s.gauges.front());
    if (!g) return Fail("render: gauge " + panel::Quote(s.gauges.front()) + " is not on the panel at the end");
    std::string err;
    // With no backdrop the gauge's canvas is written as it is, see-through parts included.
    const bool written = s.backdrop.kind == Backdrop::kNone
                             ? panel::WritePng(g->canvas, s.output, &err)
                             : panel::WritePng(OverBackdrop(g->canvas, s.backdrop, picture), s.output, &err);
    if (!written) return Fail(err);
    return 0;
}

}  // namespace panelhost
