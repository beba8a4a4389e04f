// The checks a module file passes before the dynamic loader sees it: a
// regular file, read whole without blocking, whose ELF header and program
// headers fit this machine and the file's own size. The loader maps what
// the headers say without checking it against the file, so a file cut short
// would otherwise end the process with a bus error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panel {

// Reads the file at path whole. Anything but a regular file (a directory, a
// FIFO, a device) is refused by kind without being read, and so is a file
// larger than max_bytes.
bool ReadRegularFile(const std::string& path, size_t max_bytes, std::vector<uint8_t>* out, std::string* err);

// Checks an ELF image as the loader will use it: 64-bit, this machine's byte
// order and architecture, a shared library; its program headers, every
// segment they place and the dynamic table's addresses inside the file; the
// section header table inside the file. The error names what is wrong and
// at which offset.
bool CheckLoadableElf(const std::vector<uint8_t>& file, std::string* err);

}  // namespace panel
