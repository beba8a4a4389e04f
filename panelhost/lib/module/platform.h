// The operating system's side of loading a module: opening the library,
// finding an export, the address ranges it was loaded into, its resources,
// closing it. platform_posix.cpp does this with dlopen and the ELF section
// .gaures, platform_win32.cpp with LoadLibrary and the DLL's own resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "call/module_call.h"
#include "module/res_file.h"

namespace panel::platform {

// An open module library; null when none.
using Library = void*;

// One loaded range of the library and its access.
struct Segment {
    uintptr_t begin = 0, end = 0;
    bool read = false, write = false, exec = false;
};

// Opens the library at path and runs its loader-time start-up.
Library Open(const std::string& path, std::string* err);

// The address of the exported symbol `name`, or null.
void* FindExport(Library lib, const char* name);

// The library's loaded ranges, with the access the loader left them (areas
// it made read-only after relocation are not writable).
bool Segments(Library lib, std::vector<Segment>* out, std::string* err);

// Every resource the library carries, each with its type, id, language and
// data, in no particular order; err says why when it carries none that can
// be read. On Windows each is read by type, id and language through
// FindResourceEx, never falling back to another language.
bool Resources(Library lib, const std::string& path, std::vector<Resource>* out, std::string* err);

// Where the library was loaded: the address its offsets count from (the
// ELF load bias, the DLL's image base).
const void* LoadBase(Library lib);

// The library's routines by name, from the symbol table of the file at
// path, for naming the routine a crash or a hang lies in; none when the
// file has no symbol table, and none for a DLL, whose routines are named by
// their offsets only.
std::vector<RoutineSymbol> RoutineSymbols(const std::string& path);

void Close(Library lib);

}  // namespace panel::platform
