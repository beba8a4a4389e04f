// Fuzzes the live feed's datagram handling: the input is a run of
// datagrams separated by NUL bytes, taken in turn by a fresh feed on one of
// a few mappings, which its first byte chooses (by position, by label, by
// label with a field count, by listed labels with a constant). Each datagram is counted once under one kind,
// a good one says so, the values stay finite, and a problem or notice is
// one line of printable text.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "source/dictionary.h"
#include "source/live_feed.h"

namespace {

const std::vector<std::string>& Mappings() {
    static const std::vector<std::string> paths = [] {
        const std::string dir = "/tmp/live_feed_fuzz." + std::to_string(getpid());
        std::system(("mkdir -p " + dir).c_str());
        const char* texts[] = {
            R"({"fields": 3, "columns": {"1": {"variable": "airspeed", "unit": "knots"},
                                        "3": {"variable": "oil_temp_eng1", "unit": "celsius"}}})",
            R"({"columns": {"ias": {"variable": "airspeed", "unit": "knots"},
                            "oat": {"variable": "outside_air_temp", "unit": "kelvin"},
                            "rpm": {"variable": "engine_speed_eng1", "scale": 1e300}}})",
            R"({"fields": 4, "columns": {"a": {"variable": "airspeed"}, "z": {"variable": "altitude"}}})",
            R"({"labels": ["t", "ias", "oat"], "columns": {"ias": {"variable": "airspeed"}, "oat": {"variable": "outside_air_temp"}},
                "constants": {"engine_speed_scale_eng1": {"factor": 0.5}}})",
        };
        std::vector<std::string> out;
        for (const char* t : texts) {
            out.push_back(dir + "/" + std::to_string(out.size()) + ".json");
            std::ofstream(out.back(), std::ios::binary) << t;
        }
        return out;
    }();
    return paths;
}

bool OneLine(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return s.size() < 1024;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto& mappings = Mappings();
    std::string err;
    auto feed = panel::LiveFeed::Load(mappings[data[0] % mappings.size()], 2, panel::Dictionary::Builtin(), &err);
    if (!feed) std::abort();
    const char* text = reinterpret_cast<const char*>(data) + 1;
    const size_t n = size - 1;
    std::vector<double> values;
    for (size_t start = 0; start <= n;) {
        size_t end = start;
        while (end < n && text[end] != '\0') ++end;
        const panel::LiveCounts before = feed->counts();
        const uint64_t problems = feed->problems();
        const bool good = feed->Take(text + start, end - start, 1);
        const panel::LiveCounts& after = feed->counts();
        if (after.taken() != before.taken() + 1) std::abort();
        if (good != (after.good == before.good + 1)) std::abort();
        if ((after.bad() != before.bad()) != (feed->problems() != problems)) std::abort();
        if (feed->problems() != problems && !OneLine(feed->last_problem())) std::abort();
        feed->ValuesAt(0, &values);
        if (values.size() != feed->tokens().size()) std::abort();
        for (double v : values)
            if (!std::isfinite(v)) std::abort();
        if (feed->notices() > panel::LiveFeed::kMaxNotices) std::abort();
        for (size_t i = 0; i < feed->notices(); ++i)
            if (!OneLine(feed->notice(i))) std::abort();
        start = end + 1;
    }
    return 0;
}
