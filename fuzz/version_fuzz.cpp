// Fuzzes the version-resource parser on the resource's data alone.
#include <cstdlib>

#include "module/res_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    panel::VersionInfo v;
    std::string err;
    if (!panel::ParseVersionInfo(bytes, &v, &err) && err.empty()) std::abort();
    return 0;
}
