// A services table that records what a module's routines ask of the host,
// for tests that load a built module file directly, and the module file's
// dynamic exports.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "gauge_interface.h"

struct Call {
    std::string service;
    const void* subject;  // element or mouse list
    uintptr_t arg;        // handle, phase or gauge header
    PIXPOINT size;        // mouse_list_install's
    int table;            // which services table took the call
};
// Shared by every Recorder instantiation and never cleared by the code here, so a test must clear
// it before the calls it means to check.
inline std::vector<Call> calls;

// Set: element_list_install loads the element's image as the host would.
inline bool load_images = true;
// Install attaches this image. Its pixels are null, so an element gets a size (208 x 208, stride
// 832 bytes) and format but no pixel data.
inline const HOST_IMAGE loaded_background = {.resource_id = 1000, .width = 208, .height = 208, .stride = 208 * 4,
                                      .format = IMAGE_FORMAT_RGBA8888, .source_bpp = 8, .pixels = nullptr};

// Table only tags the calls. Each instantiation has its own static functions, so
// Recorder<1>::Make() and Recorder<2>::Make() give tables whose pointers differ, and a call shows
// which one it went through.
template <int Table>
struct Recorder {
    // For services that carry neither, arg stays 0 and size stays {-1, -1}.
    static void Add(const char* s, const void* subject, uintptr_t arg = 0, PIXPOINT size = {-1, -1}) {
        calls.push_back({s, subject, arg, size, Table});
    }
    static void Query(ELEMENT_HEADER* e) { Add("query", e); }
    // The handle is recorded as its address value. The image is attached only while load_images is
    // set; otherwise the element's images are left as they were.
    static void Install(ELEMENT_HEADER* e, RESOURCE_HANDLE h) {
        Add("install", e, reinterpret_cast<uintptr_t>(h));
        if (load_images) {
            e->images = &loaded_background;
            e->image_count = 1;
        }
    }
    static void Initialize(ELEMENT_HEADER* e) { Add("initialize", e); }
    static void Update(ELEMENT_HEADER* e) { Add("update", e); }
    static void Generate(ELEMENT_HEADER* e, uint32_t phase) { Add("generate", e, phase); }
    static void Plot(ELEMENT_HEADER* e) { Add("plot", e); }
    // Clears the images whether or not Install set them, so a killed element keeps no pointer to
    // loaded_background.
    static void Kill(ELEMENT_HEADER* e) {
        Add("kill", e);
        e->images = nullptr;
        e->image_count = 0;
    }
    // size is dereferenced, so it must not be null. Its value is copied into the record.
    static void MouseInstall(MOUSERECT* m, GAUGEHDR* g, const PIXPOINT* size) {
        Add("mouse_install", m, reinterpret_cast<uintptr_t>(g), *size);
    }
    static void MouseRegister(MOUSERECT* m, GAUGEHDR* g) { Add("mouse_register", m, reinterpret_cast<uintptr_t>(g)); }
    static void MouseUnregister(MOUSERECT* m, GAUGEHDR* g) {
        Add("mouse_unregister", m, reinterpret_cast<uintptr_t>(g));
    }
    // The second argument is dropped. The record has a null subject and the event id as arg.
    static void KeyEvent(uint32_t id, uint32_t) { Add("key_event", nullptr, id); }
    static void Lookup(MODULE_VAR* v) { Add("lookup_var", v); }
    // Gives a table of size sizeof(PANELS) and version 1, with every service pointing at this
    // instantiation's functions.
    static PANELS Make() {
        return {.size = sizeof(PANELS),
                .version = 1,
                .element_list_query = Query,
                .element_list_install = Install,
                .element_list_initialize = Initialize,
                .element_list_update = Update,
                .element_list_generate = Generate,
                .element_list_plot = Plot,
                .element_list_kill = Kill,
                .mouse_list_install = MouseInstall,
                .mouse_list_register = MouseRegister,
                .mouse_list_unregister = MouseUnregister,
                .trigger_key_event = KeyEvent,
                .lookup_var = Lookup};
    }
};

// The names in the order the calls came, for example {"query", "install", "initialize"}.
inline std::vector<std::string> Services() {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.service);
    return out;
}

// The names of the symbols the module file exports, as nm lists them.
inline std::vector<std::string> ExportedSymbols(const std::string& path) {
    std::vector<std::string> symbols;
    // -D with --defined-only lists only the dynamic symbols the file itself defines. nm ends each
    // line with the symbol name, after the last space.
    FILE* p = popen(("nm -D --defined-only " + path).c_str(), "r");
    // If the shell cannot be started, the list comes back empty, with no failure entry.
    if (!p) return symbols;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        // When a line has no space, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
        // line is kept. "0000000000001130 T gauge_table" gives "gauge_table".
        symbols.push_back(s.substr(s.find_last_of(' ') + 1));
    }
    // A non-zero status from nm is kept as a visible entry in the list rather than as a shorter
    // list.
    if (pclose(p) != 0) symbols.push_back("(nm failed)");
    return symbols;
}
