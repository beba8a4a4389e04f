// Fuzzes the .res parser, and the version parser on every version resource
// it finds.
#include <cstdlib>

#include "module/res_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    std::vector<panel::Resource> resources;
    std::string err;
    if (!panel::ParseRes(file, &resources, &err)) {
        if (err.empty()) std::abort();
        return 0;
    }
    for (const panel::Resource& r : resources) {
        (void)panel::ResourceTypeName(r.type);
        if (r.type.is_number && r.type.number == panel::kResourceVersion) {
            panel::VersionInfo v;
            (void)panel::ParseVersionInfo(r.data, &v, &err);
        }
    }
    return 0;
}
