// panelhost view: a layout's panel in a window of its own (SDL2), played in
// real time from a scenario, a recorded flight or a live UDP feed, scaled to
// the window with the panel's aspect kept, with mouse clicks going to the
// gauges' mouse areas and keys to pause, step, and save a screenshot.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/output_file.h"
#include "commands.h"
#include "draw/png_writer.h"
#include "run/panel_run.h"
#include "panel/cursors.h"
#include "call/watchdog.h"
#include "source/live_feed.h"
#include "source/recording.h"
#include "source/scenario.h"

namespace panelhost {
namespace {

struct ViewArgs {
    std::string layout, scenario, recording, mapping, feed, listen = "127.0.0.1:49003", events_to, modules;
    std::string key_log, screenshot = "panel-screenshot.png";
    double stale = 2, seconds = 0, watchdog = panel::kDefaultWatchdogSeconds;
    int window_w = 0, window_h = 0;  // 0: the panel's own size
};

bool ParseSize(const std::string& text, int* w, int* h) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    *w = std::stoi(text.substr(0, x));
    *h = std::stoi(text.substr(x + 1));
    return *w >= 16 && *w <= 16384 && *h >= 16 && *h <= 16384;
}

bool ParseViewArgs(const std::vector<std::string>& args, ViewArgs* a, std::string* err) {
    auto bad = [err](const std::string& arg, const std::string& why) {
        *err = "bad argument '" + arg + "': " + why;
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& o = args[i];
        std::string* text = o == "--panel" ? &a->layout : o == "--scenario" ? &a->scenario
                          : o == "--recording" ? &a->recording : o == "--mapping" ? &a->mapping
                          : o == "--feed" ? &a->feed : o == "--listen" ? &a->listen
                          : o == "--events-to" ? &a->events_to : o == "--modules" ? &a->modules
                          : o == "--key-log" ? &a->key_log : o == "--screenshot" ? &a->screenshot : nullptr;
        const bool number = o == "--stale" || o == "--seconds";
        if (!text && !number && o != "--window" && o != "--watchdog")
            return bad(o, o.size() && o[0] == '-' ? "unknown option" : "unexpected; options come with their values");
        if (i + 1 >= args.size() || args[i + 1].empty()) return bad(o, "needs a value");
        const std::string& v = args[++i];
        if (text) {
            *text = v;
        } else if (o == "--watchdog") {
            std::string why;
            if (!ParseWatchdog(v, &a->watchdog, &why)) return bad(o + " " + v, why);
        } else if (o == "--window") {
            if (!ParseSize(v, &a->window_w, &a->window_h)) return bad(o + " " + v, "needs WIDTHxHEIGHT, each from 16 to 16384");
        } else {
            double x = 0;
            const bool ok = ParseValue(v, &x) && std::isfinite(x) &&
                            (o == "--stale" ? x > 0 && x <= 3600 : x >= 0 && x <= 86400);
            if (!ok)
                return bad(o + " " + v, o == "--stale" ? "needs seconds above 0, up to 3600"
                                                       : "needs seconds from 0 to 86400 (0: until the window closes)");
            (o == "--stale" ? a->stale : a->seconds) = x;
        }
    }
    if (a->layout.empty()) return (*err = "no --panel LAYOUT given", false);
    if (int(!a->scenario.empty()) + int(!a->recording.empty()) + int(!a->feed.empty()) > 1)
        return (*err = "give one of --scenario, --recording and --feed", false);
    if (!a->mapping.empty() && a->recording.empty()) return (*err = "--mapping goes with --recording", false);
    if (a->modules.empty()) a->modules = DefaultModulesDir();
    return true;
}

// Where the panel stands in the window: as large as fits, aspect kept, centred.
SDL_Rect Fit(int panel_w, int panel_h, int win_w, int win_h) {
    const double s = std::min(double(win_w) / panel_w, double(win_h) / panel_h);
    SDL_Rect r;
    r.w = std::max(1, int(std::lround(panel_w * s)));
    r.h = std::max(1, int(std::lround(panel_h * s)));
    r.x = (win_w - r.w) / 2;
    r.y = (win_h - r.h) / 2;
    return r;
}

// The host cursor table's names as the system cursors SDL has.
SDL_SystemCursor SystemCursor(int32_t id) {
    const panel::CursorInfo* c = panel::FindCursor(id);
    const std::string name = c ? c->name : "none";
    if (name == "hand") return SDL_SYSTEM_CURSOR_HAND;
    if (name == "up" || name == "down") return SDL_SYSTEM_CURSOR_SIZENS;
    if (name == "left" || name == "right") return SDL_SYSTEM_CURSOR_SIZEWE;
    if (name == "grab") return SDL_SYSTEM_CURSOR_SIZEALL;
    if (name == "crosshair") return SDL_SYSTEM_CURSOR_CROSSHAIR;
    return SDL_SYSTEM_CURSOR_ARROW;
}

struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
    ~Sdl() {
        for (SDL_Cursor* c : cursors)
            if (c) SDL_FreeCursor(c);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        // No SDL_Quit: it unloads the X libraries SDL loaded, whose
        // per-process allocations (D-Bus's too) would then show as leaks of
        // code that is gone; the process ends here anyway.
    }
    void ShowCursor(SDL_SystemCursor which) {
        if (!cursors[which]) cursors[which] = SDL_CreateSystemCursor(which);
        if (cursors[which]) SDL_SetCursor(cursors[which]);
    }
};

}  // namespace

int RunView(const std::vector<std::string>& args) {
    ViewArgs a;
    std::string err;
    if (!ParseViewArgs(args, &a, &err)) return Fail(err, 2);
    panel::StartWatchdog(a.watchdog);

    panel::Layout layout;
    if (!panel::LoadLayout(a.layout, &layout, &err)) return Fail(err);
    const panel::Dictionary& dict = panel::Dictionary::Builtin();
    std::unique_ptr<panel::DataSource> source;
    panel::LiveFeed* feed = nullptr;
    if (!a.scenario.empty()) source = panel::Scenario::Load(a.scenario, dict, &err);
    else if (!a.recording.empty()) source = panel::Recording::Load(a.recording, a.mapping, dict, &err);
    else if (!a.feed.empty()) {
        auto live = panel::LiveFeed::Open(a.feed, a.listen, a.stale, dict, &err);
        if (live && !a.events_to.empty() && !live->SendEventsTo(a.events_to, &err)) return Fail(err);
        feed = live.get();
        source = std::move(live);
    }
    if ((!a.scenario.empty() || !a.recording.empty() || !a.feed.empty()) && !source) return Fail(err);
    panel::PanelRun run;
    if (!run.Open(layout, a.modules, &err)) return Fail(err);
    if (source && !run.SetSource(source.get(), &err)) return Fail(err);
    for (const std::string& p : run.problems()) std::fprintf(stderr, "panelhost: %s\n", p.c_str());
    panel::OutputFile keys;
    if (!a.key_log.empty() && !keys.Open(a.key_log, panel::OutputFile::kInPlace, &err)) return Fail(err);
    run.LogKeyEvents(keys.file());

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(std::string("no window: ") + SDL_GetError());
    Sdl sdl;
    // With no display SDL falls back to drawing off screen, which would show
    // nothing and say nothing; only SDL_VIDEODRIVER asks for that on purpose.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string chosen = driver ? driver : "";
    if ((chosen == "offscreen" || chosen == "dummy") && !SDL_getenv("SDL_VIDEODRIVER"))
        return Fail("no window: no display to open it on (DISPLAY and WAYLAND_DISPLAY unset or unreachable)");
    const int win_w = a.window_w ? a.window_w : layout.width, win_h = a.window_h ? a.window_h : layout.height;
    sdl.window = SDL_CreateWindow(("panelhost: " + a.layout).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  win_w, win_h, SDL_WINDOW_RESIZABLE);
    if (!sdl.window) return Fail(std::string("no window: ") + SDL_GetError());
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (!sdl.renderer) return Fail(std::string("no renderer for the window: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The panel image holds R, G, B, A bytes in that order.
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, layout.width,
                                    layout.height);
    if (!sdl.texture) return Fail(std::string("no texture for the panel: ") + SDL_GetError());
    std::fprintf(stderr, "panelhost: view of %s: space pauses, N steps a frame, R reloads the layout, S saves %s, Q or Esc closes\n",
                 a.layout.c_str(), a.screenshot.c_str());

    panel::InstallStopSignals();
    bool closed = false;  // by the window or a key
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double shown = 0;     // panel time, which stands still while paused
    double last_wall = 0;
    bool paused = false, was_stale = false;
    size_t seen = run.problems().size();
    std::string help_shown;
    // Window pixel to panel pixel; false outside the panel.
    auto to_panel = [&](int wx, int wy, int* px, int* py) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
        const SDL_Rect r = Fit(layout.width, layout.height, w, h);
        if (wx < r.x || wy < r.y || wx >= r.x + r.w || wy >= r.y + r.h) return false;
        *px = std::min(layout.width - 1, int(double(wx - r.x) * layout.width / r.w));
        *py = std::min(layout.height - 1, int(double(wy - r.y) * layout.height / r.h));
        return true;
    };
    while (!closed && !panel::StopRequested()) {
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (a.seconds > 0 && wall >= a.seconds) break;
        SDL_Event e;
        bool step = false;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) closed = true;
            else if (e.type == SDL_KEYDOWN) {
                const SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_ESCAPE || k == SDLK_q) closed = true;
                else if (k == SDLK_SPACE) paused = !paused;
                else if (k == SDLK_n) step = true;
                else if (k == SDLK_r) {
                    // Read again and placed anew; the modules and their state stay.
                    panel::Layout fresh;
                    if (!panel::LoadLayout(a.layout, &fresh, &err) || !run.Reload(fresh, a.modules, &err)) {
                        std::fprintf(stderr, "panelhost: layout not reloaded: %s\n", err.c_str());
                    } else {
                        std::fprintf(stderr, "panelhost: %.3f: layout reloaded\n", shown);
                        if (fresh.width != layout.width || fresh.height != layout.height) {
                            SDL_DestroyTexture(sdl.texture);
                            sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGBA32,
                                                            SDL_TEXTUREACCESS_STREAMING, fresh.width, fresh.height);
                            if (!sdl.texture) return Fail(std::string("no texture for the panel: ") + SDL_GetError());
                        }
                        layout = std::move(fresh);
                    }
                }
                else if (k == SDLK_s) {
                    if (panel::WritePng(run.Compose(), a.screenshot, &err))
                        std::fprintf(stderr, "panelhost: %.3f: screenshot %s\n", shown, a.screenshot.c_str());
                    else
                        std::fprintf(stderr, "panelhost: screenshot not saved: %s\n", err.c_str());
                }
            } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
                int px = 0, py = 0, gx = 0, gy = 0;
                const panel::PanelGauge* g = nullptr;
                if (to_panel(e.button.x, e.button.y, &px, &py) && run.GaugeAt(px, py, &g, &gx, &gy)) {
                    const panel::ClickResult c = run.panel().Click(g->placed, gx, gy);
                    std::fprintf(stderr, "panelhost: %.3f: click on \"%s\" at (%d, %d)%s\n", shown,
                                 g->spec->gauge.c_str(), gx, gy, c.hit ? "" : ": no mouse area there");
                }
            } else if (e.type == SDL_MOUSEMOTION) {
                int px = 0, py = 0, gx = 0, gy = 0;
                const panel::PanelGauge* g = nullptr;
                panel::MouseArea area;
                if (to_panel(e.motion.x, e.motion.y, &px, &py) && run.GaugeAt(px, py, &g, &gx, &gy))
                    area = run.panel().AreaAt(*g->placed, gx, gy);
                sdl.ShowCursor(SystemCursor(area.cursor));
                // The area's help, shown in the title bar as the window's tooltip.
                std::string help = g ? "\"" + g->spec->gauge + "\"" : "";
                if (g && area.help_id) {
                    const std::string* text = dict.Help(area.help_id);
                    help += ": " + (text ? *text : "help " + std::to_string(area.help_id));
                }
                if (help != help_shown) {
                    help_shown = help;
                    SDL_SetWindowTitle(sdl.window,
                                       ("panelhost: " + a.layout + (help.empty() ? "" : " - " + help)).c_str());
                }
            }
        }
        if (!paused) shown += wall - last_wall;
        last_wall = wall;
        if (step) shown = run.next_update_time();
        if (feed) {
            feed->Poll(wall);
            const bool is_stale = feed->stale(wall);
            if (is_stale != was_stale)
                std::fprintf(stderr, "panelhost: %.3f: %s\n", wall, is_stale ? "feed stale: panel held" : "feed live");
            was_stale = is_stale;
            run.Hold(is_stale);
        }
        run.RunUntil(shown);
        if (keys.is_open() && !keys.Flush(&err)) return Fail(err);
        for (; seen < run.problems().size(); ++seen) std::fprintf(stderr, "panelhost: %s\n", run.problems()[seen].c_str());
        const panel::Bitmap& image = run.Compose();
        SDL_UpdateTexture(sdl.texture, nullptr, image.pixels.data(), image.stride);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
        const SDL_Rect dst = Fit(layout.width, layout.height, w, h);
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
        SDL_RenderPresent(sdl.renderer);
        // The layout's update rate paces the loop; events wait at most that long.
        SDL_WaitEventTimeout(nullptr, std::max(1, int(1000 / layout.rate)));
    }
    if (keys.is_open() && !keys.Commit(&err)) return Fail(err);
    return 0;
}

}  // namespace panelhost
