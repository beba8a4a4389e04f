// Fuzzes the data files a user hands the host: the input's first byte
// chooses the kind (a layout, a scenario, a live-feed mapping, a recorded
// flight's mapping, a recorded flight's CSV), the rest is the file. Each is
// read, or refused with one line of printable text; so is every warning.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/warning.h"
#include "layout/layout.h"
#include "source/dictionary.h"
#include "source/live_feed.h"
#include "source/recording.h"
#include "source/scenario.h"

namespace {

const std::string& Dir() {
    static const std::string dir = [] {
        const std::string d = "/tmp/data_files_fuzz." + std::to_string(getpid());
        std::system(("mkdir -p " + d).c_str());
        std::ofstream(d + "/flight.csv", std::ios::binary) << "t,ias,temp\n0,100,20\n1,110,21\n";
        std::ofstream(d + "/mapping.json", std::ios::binary)
            << R"({"time": "t", "columns": {"ias": {"variable": "airspeed", "unit": "knots"}}})";
        return d;
    }();
    return dir;
}

void Check(const std::string& line) {
    if (line.empty() || line.size() > 4096) std::abort();
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const bool sink = [] {
        panel::SetWarningSink([](void*, const std::string& line) { Check(line); }, nullptr);
        return true;
    }();
    (void)sink;
    const std::string path = Dir() + "/input";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data) + 1, std::streamsize(size - 1));
    const panel::Dictionary& dict = panel::Dictionary::Builtin();
    std::string err;
    bool ok = false;
    switch (data[0] % 5) {
        case 0: {
            panel::Layout layout;
            ok = panel::LoadLayout(path, &layout, &err);
            break;
        }
        case 1:
            ok = panel::Scenario::Load(path, dict, &err) != nullptr;
            break;
        case 2:
            ok = panel::LiveFeed::Load(path, 2, dict, &err) != nullptr;
            break;
        case 3:
            ok = panel::Recording::Load(Dir() + "/flight.csv", path, dict, &err) != nullptr;
            break;
        case 4:
            ok = panel::Recording::Load(path, "", dict, &err) != nullptr;
            break;
    }
    if (!ok) Check(err);
    return 0;
}
