// The Windows side of module loading: LoadLibrary and GetProcAddress, the
// loaded sections from the image's own headers, and the resources through
// FindResourceEx and LoadResource.
#include "module/platform.h"

#include <windows.h>

namespace panel::platform {
namespace {

// On Windows a Library is the HMODULE itself, which is also the image base LoadBase returns.
HMODULE Handle(Library lib) { return static_cast<HMODULE>(lib); }

// Must run right after the failing call, before anything else resets the thread's last error.
// Trailing newlines, spaces and full stops are trimmed so the text can end a sentence, e.g. "The
// specified module could not be found.\r\n" loses its last three characters; if no text is found,
// "error <code>" is used.
std::string LastError() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

// An enumerated type or name pointer is either a small integer (IS_INTRESOURCE) or a string; Name
// keeps the number or the text accordingly.
ResName Name(const char* p) {
    ResName n;
    n.is_number = IS_INTRESOURCE(p);
    if (n.is_number)
        n.number = uint16_t(reinterpret_cast<uintptr_t>(p));
    else
        n.text = p;
    return n;
}

// Key turns a ResName back into the argument form FindResourceExA takes: a number through
// MAKEINTRESOURCEA, otherwise the text.
const char* Key(const ResName& n) { return n.is_number ? MAKEINTRESOURCEA(n.number) : n.text.c_str(); }

// One resource's bytes, found with FindResourceEx in exactly the language
// given (no fallback to another) and loaded with LoadResource.
bool Load(HMODULE module, const char* type, const char* name, WORD language, std::vector<uint8_t>* out) {
    // Each step runs only if the one before succeeded; a null anywhere ends with false and leaves
    // out unchanged.
    HRSRC found = FindResourceExA(module, type, name, language);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    out->assign(p, p + SizeofResource(module, found));
    return true;
}

// The state threaded through the three nested enumerations as LONG_PTR: TypeOf sets type, NameOf
// sets name, Language reads both and appends; failed stops all three levels.
struct Walk {
    HMODULE module;
    std::vector<Resource>* out;
    ResName type, name;
    bool failed = false;
    std::string err;
};

// Called once per language of the current type and name; FALSE stops this level, and failed then
// makes NameOf and TypeOf return FALSE as well.
BOOL CALLBACK Language(HMODULE module, LPCSTR, LPCSTR, WORD language, LONG_PTR data) {
    auto* w = reinterpret_cast<Walk*>(data);
    Resource r;
    r.type = w->type;
    r.name = w->name;
    r.language = language;
    if (!Load(module, Key(w->type), Key(w->name), language, &r.data)) {
        w->failed = true;
        w->err = "resources unreadable: resource " + ResourceTypeName(r.type) + " " + r.name.ToString() + ": " + LastError();
        return FALSE;
    }
    w->out->push_back(std::move(r));
    return TRUE;
}

BOOL CALLBACK NameOf(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR data) {
    auto* w = reinterpret_cast<Walk*>(data);
    w->name = Name(name);
    // The return value is ignored; a failure below shows only through w->failed.
    EnumResourceLanguagesA(module, type, name, Language, data);
    return !w->failed;
}

BOOL CALLBACK TypeOf(HMODULE module, LPSTR type, LONG_PTR data) {
    auto* w = reinterpret_cast<Walk*>(data);
    w->type = Name(type);
    EnumResourceNamesA(module, type, NameOf, data);
    return !w->failed;
}

}  // namespace

Library Open(const std::string& path, std::string* err) {
    // A bare file name would make LoadLibrary search the library path; no
    // error dialog may stop a command-line run.
    const bool bare = path.find_first_of("/\\:") == std::string::npos;
    // Example: "Kestrin.gau" is opened as ".\Kestrin.gau", while a path with a slash, backslash or
    // drive colon is used unchanged.
    const std::string open_path = bare ? ".\\" + path : path;
    // SetErrorMode returns the previous mode, which is restored after the load whether or not it
    // succeeded.
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE lib = LoadLibraryA(open_path.c_str());
    // LastError is read before the second SetErrorMode call can touch the last error.
    if (!lib) *err = "cannot load: " + LastError();
    SetErrorMode(mode);
    return lib;
}

void* FindExport(Library lib, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(Handle(lib), name));
}

bool Segments(Library lib, std::vector<Segment>* out, std::string* err) {
    // The loader maps the image at its handle: DOS header, NT headers, then
    // the section table, each section keeping the access its flags give.
    const auto* base = reinterpret_cast<const uint8_t*>(lib);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (!base || dos->e_magic != IMAGE_DOS_SIGNATURE) {
        *err = "cannot find the module's loaded sections";
        return false;
    }
    // e_lfanew is the offset from the image start to the NT headers.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) {
        *err = "cannot find the module's loaded sections";
        return false;
    }
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
    out->clear();
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s) {
        // When VirtualSize is 0 the raw data size stands in, so a section with only SizeOfRawData
        // set is still counted.
        const DWORD size = s->Misc.VirtualSize ? s->Misc.VirtualSize : s->SizeOfRawData;
        // Zero-sized sections and those flagged discardable are left out of the ranges.
        if (!size || (s->Characteristics & IMAGE_SCN_MEM_DISCARDABLE)) continue;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(base) + s->VirtualAddress;
        out->push_back({begin, begin + size, (s->Characteristics & IMAGE_SCN_MEM_READ) != 0,
                        (s->Characteristics & IMAGE_SCN_MEM_WRITE) != 0,
                        (s->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0});
    }
    if (out->empty()) {
        *err = "cannot find the module's loaded sections";
        return false;
    }
    return true;
}

bool Resources(Library lib, const std::string&, std::vector<Resource>* out, std::string* err) {
    Walk w{Handle(lib), out, {}, {}, false, {}};
    out->clear();
    // EnumResourceTypesA returns false both when a callback stopped it and when the module has
    // none; it counts as "no resources" only when no callback failed and nothing was collected.
    if (!EnumResourceTypesA(Handle(lib), TypeOf, reinterpret_cast<LONG_PTR>(&w)) && !w.failed && out->empty()) {
        *err = "no resources: " + LastError();
        return false;
    }
    if (w.failed) {
        *err = w.err;
        out->clear();
        return false;
    }
    return true;
}

const void* LoadBase(Library lib) { return lib; }

// No routine names on Windows, as platform.h states.
std::vector<RoutineSymbol> RoutineSymbols(const std::string&) { return {}; }

void Close(Library lib) {
    if (lib) FreeLibrary(Handle(lib));
}

}  // namespace panel::platform
