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
#include "call/watchdog.h"
#include "panel/cursors.h"
#include "session/panel_session.h"
#include "source/dictionary.h"

namespace panelhost {
namespace {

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

int RunView(const Args& args) {
    panel::PanelSessionSetup setup;
    std::string err;
    if (!ReadPanelSession(args, &setup, &err)) return Fail(err, 2);
    int window_w = 0, window_h = 0;  // 0: the panel's own size
    if (args.Has("--window")) ParseSize(args.Text("--window"), 16, 16384, &window_w, &window_h);
    const std::string screenshot = args.Text("--screenshot", "panel-screenshot.png");
    const double seconds = args.Number("--seconds", 0);
    panel::PanelSession s;
    if (!s.Open(setup, &err)) return Fail(err);
    const panel::Dictionary& dict = panel::Dictionary::Builtin();
    panel::PanelRun& run = s.run();
    int panel_w = s.layout().width, panel_h = s.layout().height;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(std::string("no window: ") + SDL_GetError());
    Sdl sdl;
    // With no display SDL falls back to drawing off screen, which would show
    // nothing and say nothing; only SDL_VIDEODRIVER asks for that on purpose.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string chosen = driver ? driver : "";
    if ((chosen == "offscreen" || chosen == "dummy") && !SDL_getenv("SDL_VIDEODRIVER"))
        return Fail("no window: no display to open it on (DISPLAY and WAYLAND_DISPLAY unset or unreachable)");
    const int win_w = window_w ? window_w : panel_w, win_h = window_h ? window_h : panel_h;
    sdl.window = SDL_CreateWindow(("panelhost: " + setup.layout).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  win_w, win_h, SDL_WINDOW_RESIZABLE);
    if (!sdl.window) return Fail(std::string("no window: ") + SDL_GetError());
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (!sdl.renderer) return Fail(std::string("no renderer for the window: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The panel image holds R, G, B, A bytes in that order.
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, panel_w, panel_h);
    if (!sdl.texture) return Fail(std::string("no texture for the panel: ") + SDL_GetError());
    WarnWithoutSource(args, s);
    std::fprintf(stderr, "panelhost: view of %s: space pauses, N steps a frame, R reloads the layout, S saves %s, Q or Esc closes\n",
                 setup.layout.c_str(), screenshot.c_str());

    panel::InstallStopSignals();
    bool closed = false;  // by the window or a key
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double shown = 0;     // panel time, which stands still while paused
    double last_wall = 0;
    bool paused = false;
    std::string help_shown;
    // Window pixel to panel pixel; false outside the panel.
    auto to_panel = [&](int wx, int wy, int* px, int* py) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
        const SDL_Rect r = Fit(panel_w, panel_h, w, h);
        if (wx < r.x || wy < r.y || wx >= r.x + r.w || wy >= r.y + r.h) return false;
        *px = std::min(panel_w - 1, int(double(wx - r.x) * panel_w / r.w));
        *py = std::min(panel_h - 1, int(double(wy - r.y) * panel_h / r.h));
        return true;
    };
    while (!closed && !panel::StopRequested()) {
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (seconds > 0 && wall >= seconds) break;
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
                    if (!s.Reload(&err)) {
                        std::fprintf(stderr, "panelhost: layout not reloaded: %s\n", err.c_str());
                    } else {
                        std::fprintf(stderr, "panelhost: %.3f: layout reloaded\n", shown);
                        if (s.layout().width != panel_w || s.layout().height != panel_h) {
                            panel_w = s.layout().width;
                            panel_h = s.layout().height;
                            SDL_DestroyTexture(sdl.texture);
                            sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGBA32,
                                                            SDL_TEXTUREACCESS_STREAMING, panel_w, panel_h);
                            if (!sdl.texture) return Fail(std::string("no texture for the panel: ") + SDL_GetError());
                        }
                    }
                }
                else if (k == SDLK_s) {
                    if (panel::WritePng(run.Compose(), screenshot, &err))
                        std::fprintf(stderr, "panelhost: %.3f: screenshot %s\n", shown, screenshot.c_str());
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
                                       ("panelhost: " + setup.layout + (help.empty() ? "" : " - " + help)).c_str());
                }
            }
        }
        if (!paused) shown += wall - last_wall;
        last_wall = wall;
        if (step) shown = run.next_update_time();
        if (s.feed()) run.Hold(s.Poll(wall));
        s.RunUntil(shown);
        if (!s.Flush(&err)) return Fail(err);
        s.Report();
        const panel::Bitmap& image = run.Compose();
        SDL_UpdateTexture(sdl.texture, nullptr, image.pixels.data(), image.stride);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
        const SDL_Rect dst = Fit(panel_w, panel_h, w, h);
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        SDL_RenderClear(sdl.renderer);
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
        SDL_RenderPresent(sdl.renderer);
        // The layout's update rate paces the loop; events wait at most that long.
        SDL_WaitEventTimeout(nullptr, std::max(1, int(1000 / s.layout().rate)));
    }
    if (!s.Close(&err)) return Fail(err);
    return 0;
}

}  // namespace panelhost
