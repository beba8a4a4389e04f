// panelhost view: a layout's panel in a window of its own (SDL2), played in
// real time from a scenario, a recorded flight or a live UDP feed, scaled to
// the window with the panel's aspect kept, with mouse clicks and touches
// going to the gauges' mouse areas and keys to pause, step, show the mouse
// areas and save a screenshot. Frames are drawn at the layout's rate, each at
// its due time; frames that cannot be drawn in time are dropped and counted.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "base/warning.h"
#include "commands.h"
#include "draw/png_writer.h"
#include "call/watchdog.h"
#include "panel/cursors.h"
#include "run/mouse_map.h"
#include "session/panel_session.h"
#include "source/dictionary.h"

namespace panelhost {
namespace {

// How far from a mouse area a touch may land and still take it, in window
// pixels: about a third of a fingertip.
constexpr double kTouchReach = 12;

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

// A box of panel pixels as the window pixels that show it.
SDL_Rect ToWindow(const panel::Rect& box, const SDL_Rect& dst, int panel_w, int panel_h) {
    const int x0 = dst.x + int(std::floor(double(box.x) * dst.w / panel_w));
    const int y0 = dst.y + int(std::floor(double(box.y) * dst.h / panel_h));
    const int x1 = dst.x + int(std::ceil(double(box.x + box.width) * dst.w / panel_w));
    const int y1 = dst.y + int(std::ceil(double(box.y + box.height) * dst.h / panel_h));
    return SDL_Rect{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
}

// The pointers the window shows: SDL's system cursors, and two arrows of our
// own, since SDL has no up or down arrow and its double arrow would not tell
// an area that raises a setting from one that lowers it.
enum Pointer { kArrow, kHand, kUp, kDown, kLeftRight, kMove, kCrosshair, kPointers };

Pointer PointerFor(int32_t id) {
    const panel::CursorInfo* c = panel::FindCursor(id);
    const std::string name = c ? c->name : "none";
    if (name == "hand") return kHand;
    if (name == "up") return kUp;
    if (name == "down") return kDown;
    if (name == "left" || name == "right") return kLeftRight;
    if (name == "grab") return kMove;
    if (name == "crosshair") return kCrosshair;
    return kArrow;
}

// A white arrow with a black rim, 15x21, pointing up (or down), its tip the
// hot spot: a triangle head over a shaft.
SDL_Cursor* MakeArrowCursor(bool up) {
    constexpr int kW = 15, kH = 21, kHead = 8, kShaft = 2;  // head rows; shaft half-width
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    auto inside = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= kW || y >= kH) return false;
        const int row = up ? y : kH - 1 - y;  // rows counted from the tip
        const int dx = std::abs(x - kW / 2);
        return row < kHead ? dx <= row : dx <= kShaft;
    };
    for (int y = 0; y < kH; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < kW; ++x) {
            const bool in = inside(x, y);
            const bool rim = in && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1));
            row[x] = !in ? 0x00000000u : rim ? 0xff000000u : 0xffffffffu;
        }
    }
    SDL_Cursor* c = SDL_CreateColorCursor(s, kW / 2, up ? 0 : kH - 1);
    SDL_FreeSurface(s);
    return c;
}

struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Cursor* cursors[kPointers] = {};
    Pointer shown = kPointers;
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
    void ShowPointer(Pointer which) {
        if (which == shown) return;
        if (!cursors[which]) {
            switch (which) {
                case kUp: cursors[which] = MakeArrowCursor(true); break;
                case kDown: cursors[which] = MakeArrowCursor(false); break;
                case kHand: cursors[which] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND); break;
                case kLeftRight: cursors[which] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE); break;
                case kMove: cursors[which] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL); break;
                case kCrosshair: cursors[which] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR); break;
                default: cursors[which] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); break;
            }
            // A display without colour cursors still gets the double arrow.
            if (!cursors[which] && (which == kUp || which == kDown))
                cursors[which] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
        }
        if (cursors[which]) SDL_SetCursor(cursors[which]);
        shown = which;
    }
    // The texture's byte order: the panel's own (R, G, B, A), or the window's
    // when that is B, G, R, A or B, G, R, X, so that drawing the texture is a
    // plain copy and only the boxes uploaded are reordered.
    Uint32 format = SDL_PIXELFORMAT_RGBA32;
    bool swap_red_blue = false;
    void ChooseFormat() {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) != 0 || info.num_texture_formats == 0) return;
        const Uint32 preferred = info.texture_formats[0];
        const bool bgra = preferred == SDL_PIXELFORMAT_BGRA32 ||
                          (SDL_BYTEORDER == SDL_LIL_ENDIAN && preferred == SDL_PIXELFORMAT_RGB888);
        if (bgra) {
            format = preferred;
            swap_red_blue = true;
        }
    }
    bool MakeTexture(int w, int h) {
        if (texture) SDL_DestroyTexture(texture);
        // The panel image's alpha is premultiplied: copied as it is over the
        // black behind, a see-through pixel shows black, as blending would
        // show it.
        texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        return texture != nullptr;
    }
    // One box of the panel image into the texture.
    void Upload(const panel::Bitmap& image, const panel::Rect& b) {
        const SDL_Rect r{b.x, b.y, b.width, b.height};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, &r, &pixels, &pitch) != 0) return;
        for (int y = 0; y < b.height; ++y) {
            const uint8_t* from = image.at(b.x, b.y + y);
            uint8_t* to = static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch);
            if (!swap_red_blue) {
                std::memcpy(to, from, size_t(b.width) * 4);
                continue;
            }
            for (int x = 0; x < b.width; ++x, from += 4, to += 4) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
        }
        SDL_UnlockTexture(texture);
    }
};

// Whether the renderer draws through an OpenGL whose rasteriser is Mesa's
// software one (llvmpipe, softpipe, swrast) rather than a GPU.
bool OpenGlDrawnByCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::string(info.name).rfind("opengl", 0) != 0)
        return false;
    if (!SDL_GL_GetCurrentContext()) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    if (!name) return false;
    const std::string n = reinterpret_cast<const char*>(name);
    return n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos ||
           n.find("Software Rasterizer") != std::string::npos || n.find("swrast") != std::string::npos;
}

// A rate as people write it: 30, 59.94.
std::string Rate(double r) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", r);
    return text;
}

std::string Displays(int n) {
    if (n <= 0) return "SDL finds no display";
    return n == 1 ? "there is 1 display, number 0" : "there are " + std::to_string(n) + " displays, 0 to " + std::to_string(n - 1);
}

}  // namespace

int RunView(const Args& args) {
    panel::PanelSessionSetup setup;
    std::string err;
    if (!ReadPanelSession(args, &setup, &err)) return Fail(err, 2);
    int window_w = 0, window_h = 0;  // 0: the panel's own size
    if (args.Has("--window")) ParseSize(args.Text("--window"), 16, 16384, &window_w, &window_h);
    const std::string screenshot = args.Text("--screenshot", "panel-screenshot.png");
    const double seconds = args.Number("--seconds", 0);
    const bool fullscreen = args.Has("--fullscreen"), borderless = args.Has("--borderless");
    const int display = int(args.Number("--display", 0));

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
    const int displays = SDL_GetNumVideoDisplays();
    if (args.Has("--display") && display >= displays)
        return Fail("bad argument '--display " + std::to_string(display) + "': " + Displays(displays), 2);

    int win_w = window_w ? window_w : panel_w, win_h = window_h ? window_h : panel_h;
    int win_x = int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)), win_y = win_x;
    uint32_t flags = SDL_WINDOW_RESIZABLE;
    if (borderless) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Rect bounds{};
    if (fullscreen && SDL_GetDisplayBounds(display, &bounds) == 0) {
        // Made the display's size and place as well, so that it covers the
        // display where no window manager acts on the fullscreen request.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        win_x = bounds.x;
        win_y = bounds.y;
        win_w = bounds.w;
        win_h = bounds.h;
    } else if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    sdl.window = SDL_CreateWindow(("panelhost: " + setup.layout).c_str(), win_x, win_y, win_w, win_h, flags);
    if (!sdl.window) return Fail(std::string("no window: ") + SDL_GetError());
    // In step with the display's refresh where it offers that; else paced by
    // the clock alone.
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (!sdl.renderer) return Fail(std::string("no renderer for the window: ") + SDL_GetError());
    if (OpenGlDrawnByCpu(sdl.renderer) && !SDL_getenv("SDL_RENDER_DRIVER")) {
        // OpenGL drawn by the CPU (no GPU, a virtual X server) costs several
        // times what SDL's own software drawing into shared memory does.
        SDL_DestroyRenderer(sdl.renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
        if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
        if (!sdl.renderer) return Fail(std::string("no renderer for the window: ") + SDL_GetError());
    }
    SDL_RendererInfo info{};
    const bool have_info = SDL_GetRendererInfo(sdl.renderer, &info) == 0;
    const bool vsync = have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    const std::string renderer_name = have_info && info.name ? info.name : "unknown";
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    sdl.ChooseFormat();
    if (!sdl.MakeTexture(panel_w, panel_h)) return Fail(std::string("no texture for the panel: ") + SDL_GetError());
    WarnWithoutSource(args, s);
    std::fprintf(stderr,
                 "panelhost: view of %s: space pauses, N steps a frame, A shows the mouse areas, R reloads the layout, "
                 "S saves %s, Q or Esc closes\n",
                 setup.layout.c_str(), screenshot.c_str());

    panel::InstallStopSignals();
    bool closed = false;  // by the window or a key
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto wall_now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    double shown = 0;     // panel time, which stands still while paused
    double last_wall = 0;
    bool paused = false, step = false;
    std::string help_shown;
    std::vector<panel::MouseSpot> spots = panel::MouseMap(run, dict);
    bool overlay = false;
    int hovered = -1;           // the spot under the pointer
    bool whole_texture = true;  // the texture is new or the panel laid anew
    bool redraw = true;         // the window needs drawing even if the panel did not change
    // Pacing: frame k of the run is due at k / rate seconds of wall time.
    double next_due = 0;
    uint64_t frames = 0, dropped = 0;
    bool said_dropping = false;

    auto output_fit = [&] {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
        return Fit(panel_w, panel_h, w, h);
    };
    // Window pixel to panel point; false outside the panel.
    auto to_panel = [&](double wx, double wy, double* px, double* py) {
        const SDL_Rect r = output_fit();
        if (wx < r.x || wy < r.y || wx >= r.x + r.w || wy >= r.y + r.h) return false;
        *px = std::min(panel_w - 0.001, (wx - r.x) * panel_w / r.w);
        *py = std::min(panel_h - 0.001, (wy - r.y) * panel_h / r.h);
        return true;
    };
    auto click = [&](const panel::PanelGauge& g, int gx, int gy) {
        const panel::ClickResult c = run.panel().Click(g.placed, gx, gy);
        std::fprintf(stderr, "panelhost: %.3f: click on \"%s\" at (%d, %d)%s\n", shown, g.spec->gauge.c_str(), gx, gy,
                     c.hit ? "" : ": no mouse area there");
    };
    auto handle = [&](const SDL_Event& e) {
        if (e.type == SDL_QUIT) closed = true;
        else if (e.type == SDL_WINDOWEVENT) {
            // Shown again, uncovered or resized: drawn whole, from a texture
            // the renderer may have lost on the way.
            whole_texture = true;
            redraw = true;
        } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
            whole_texture = true;
            redraw = true;
        } else if (e.type == SDL_KEYDOWN) {
            const SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE || k == SDLK_q) closed = true;
            else if (k == SDLK_SPACE) paused = !paused;
            else if (k == SDLK_n) step = true;
            else if (k == SDLK_a) {
                overlay = !overlay;
                redraw = true;
            } else if (k == SDLK_r) {
                // Read again and placed anew; the modules and their state stay.
                if (!s.Reload(&err)) {
                    std::fprintf(stderr, "panelhost: layout not reloaded: %s\n", err.c_str());
                } else {
                    std::fprintf(stderr, "panelhost: %.3f: layout reloaded\n", shown);
                    if (s.layout().width != panel_w || s.layout().height != panel_h) {
                        panel_w = s.layout().width;
                        panel_h = s.layout().height;
                        if (!sdl.MakeTexture(panel_w, panel_h)) {
                            err = std::string("no texture for the panel: ") + SDL_GetError();
                            closed = true;
                        }
                    }
                    spots = panel::MouseMap(run, dict);
                    hovered = -1;
                    whole_texture = true;
                    redraw = true;
                }
            } else if (k == SDLK_s) {
                if (panel::WritePng(run.Compose(), screenshot, &err))
                    std::fprintf(stderr, "panelhost: %.3f: screenshot %s\n", shown, screenshot.c_str());
                else
                    std::fprintf(stderr, "panelhost: screenshot not saved: %s\n", err.c_str());
                // Compose laid the panel's changes for the screenshot; the
                // texture takes them all at the next frame.
                whole_texture = true;
            }
        } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT &&
                   e.button.which != SDL_TOUCH_MOUSEID) {  // a touch is taken as a touch below
            double px = 0, py = 0;
            int gx = 0, gy = 0;
            const panel::PanelGauge* g = nullptr;
            if (to_panel(e.button.x, e.button.y, &px, &py) && run.GaugeAt(int(px), int(py), &g, &gx, &gy))
                click(*g, gx, gy);
        } else if (e.type == SDL_FINGERDOWN) {
            // A fingertip is wide: the nearest area within reach takes it.
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
            double px = 0, py = 0;
            if (!to_panel(e.tfinger.x * w, e.tfinger.y * h, &px, &py)) return;
            const SDL_Rect dst = output_fit();
            const double reach = kTouchReach * panel_w / dst.w;
            int ax = 0, ay = 0;
            const int i = panel::SpotNear(spots, px, py, reach, &ax, &ay);
            if (i < 0 || spots[size_t(i)].gauge >= run.gauges().size()) return;
            const panel::PanelGauge& g = run.gauges()[spots[size_t(i)].gauge];
            if (!g.placed || g.width <= 0 || g.height <= 0) return;
            click(g, int(int64_t(ax - g.spec->x) * g.native_w / g.width),
                  int(int64_t(ay - g.spec->y) * g.native_h / g.height));
        } else if (e.type == SDL_MOUSEMOTION) {
            double px = 0, py = 0;
            int gx = 0, gy = 0, ax = 0, ay = 0;
            const panel::PanelGauge* g = nullptr;
            panel::MouseArea area;
            const bool on_panel = to_panel(e.motion.x, e.motion.y, &px, &py);
            if (on_panel && run.GaugeAt(int(px), int(py), &g, &gx, &gy)) area = run.panel().AreaAt(*g->placed, gx, gy);
            sdl.ShowPointer(PointerFor(area.cursor));
            const int now_hovered = on_panel ? panel::SpotNear(spots, px, py, 0, &ax, &ay) : -1;
            if (now_hovered != hovered) {
                hovered = now_hovered;
                if (overlay) redraw = true;
            }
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
    };
    auto draw = [&] {
        const SDL_Rect dst = output_fit();
        SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
        // The bars beside the panel, when it does not fill the window.
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(sdl.renderer, &out_w, &out_h);
        if (dst.x > 0 || dst.y > 0 || dst.w < out_w || dst.h < out_h) SDL_RenderClear(sdl.renderer);
        SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
        if (overlay) {
            // Every clickable area outlined; the one under the pointer
            // tinted and ringed twice.
            for (size_t i = 0; i < spots.size(); ++i) {
                const SDL_Rect r = ToWindow(spots[i].box, dst, panel_w, panel_h);
                if (int(i) == hovered) {
                    SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_BLEND);
                    SDL_SetRenderDrawColor(sdl.renderer, 255, 210, 0, 72);
                    SDL_RenderFillRect(sdl.renderer, &r);
                    SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_NONE);
                    const SDL_Rect outer{r.x - 1, r.y - 1, r.w + 2, r.h + 2};
                    SDL_SetRenderDrawColor(sdl.renderer, 255, 210, 0, 255);
                    SDL_RenderDrawRect(sdl.renderer, &outer);
                } else {
                    SDL_SetRenderDrawColor(sdl.renderer, 0, 230, 255, 255);
                }
                SDL_RenderDrawRect(sdl.renderer, &r);
            }
        }
        SDL_RenderPresent(sdl.renderer);
    };

    while (!closed && !panel::StopRequested()) {
        double wall = wall_now();
        if (seconds > 0 && wall >= seconds) break;
        SDL_Event e;
        if (wall < next_due) {
            // Until the next frame is due, or an event comes first.
            const int ms = std::max(1, int(std::ceil((next_due - wall) * 1000)));
            if (SDL_WaitEventTimeout(&e, ms)) {
                handle(e);
                while (SDL_PollEvent(&e)) handle(e);
            }
            continue;
        }
        while (SDL_PollEvent(&e)) handle(e);
        if (closed) break;

        if (!paused) shown += wall - last_wall;
        last_wall = wall;
        if (step) shown = run.next_update_time();
        step = false;
        if (s.feed()) run.Hold(s.Poll(wall));
        s.RunUntil(shown);
        if (!s.Flush(&err)) return Fail(err);
        s.Report();
        const panel::Bitmap& image = run.Compose();
        // Only what the compose laid anew goes to the texture.
        bool changed = whole_texture;
        if (whole_texture) {
            sdl.Upload(image, image.bounds());
            whole_texture = false;
        } else {
            for (const panel::Rect& b : run.changed_boxes()) {
                sdl.Upload(image, b);
                changed = true;
            }
        }
        if (changed || redraw) draw();
        redraw = false;
        ++frames;

        // The next frame at its own time. When the drawing has fallen more
        // than a frame behind, the frames missed are dropped, not drawn in a
        // burst, and the panel goes on from real time.
        const double period = 1.0 / s.layout().rate;
        next_due += period;
        const double late = wall_now() - next_due;
        if (late > period) {
            const double missed = std::floor(late / period);
            dropped += uint64_t(missed);
            next_due += missed * period;
            if (!said_dropping) {
                said_dropping = true;
                panel::Warn("the window cannot keep up with " + Rate(s.layout().rate) +
                            " frames a second: frames are dropped to stay on time");
            }
        }
    }
    if (!err.empty() && closed && !sdl.texture) return Fail(err);
    const double ran = wall_now();
    std::fprintf(stderr, "panelhost: view: %llu frames shown in %.1f s (%.1f a second), %llu dropped; %s renderer%s\n",
                 static_cast<unsigned long long>(frames), ran, ran > 0 ? double(frames) / ran : 0.0,
                 static_cast<unsigned long long>(dropped), renderer_name.c_str(), vsync ? ", vsync" : "");
    if (!s.Close(&err)) return Fail(err);
    return 0;
}

}  // namespace panelhost
