// panelhost live keeps to real time: frame k is due at k / fps, and a frame
// that cannot be drawn and written by then is dropped, not written late. So
// in a run of S seconds the frames written and dropped together are the
// S x fps + 1 frames due (from 0 to S), the frames folder holds exactly the
// ones written, dropping is said once when it starts, and the counts are in
// the end-of-run line.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;

std::string Dir() {
    static const std::string d = [] {
        const std::string p = ::testing::TempDir() + "live_pacing_test." + std::to_string(getpid());
        fs::create_directories(p);
        return p;
    }();
    return d;
}

// A loopback UDP port free a moment ago, for the feed nobody sends to.
uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) ++n;
    return n;
}

TEST(LivePacing, FramesThatCannotBeWrittenInTimeAreDroppedAndCounted) {
    const std::string modules = fs::path(KESTRIN_GAU).parent_path().string();
    const std::string small = Dir() + "/small.json";
    std::ofstream(small) << R"({"size": [200, 200], "background": "#102030", "rate": 30,)"
                            R"( "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]}]})";
    struct Case {
        const char* name;
        std::string layout;
        int fps;
        double seconds;
        bool must_drop;  // no machine writes this many frames a second
    };
    const Case cases[] = {
        // One small gauge five times a second: time to spare.
        {"small panel at 5 fps", small, 5, 2, false},
        // The whole 1280x800 panel as a PNG file 240 times a second: over
        // 4 ms a frame for compressing a megapixel picture and writing it.
        {"whole panel at 240 fps", std::string(SOURCE_DIR) + "/panels/kestrin.json", 240, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = Dir() + "/frames_" + std::to_string(c.fps);
        const std::string seconds = std::to_string(c.seconds);
        const RunResult r = RunCommand(std::string(PANELHOST) + " live --panel " + c.layout + " --modules " + modules +
                                           " --mapping " + SOURCE_DIR + "/flights/kestrin_live.mapping.json" +
                                           " --feed 127.0.0.1:" + std::to_string(FreePort()) + " --fps " +
                                           std::to_string(c.fps) + " --seconds " + seconds + " --frames-dir " + frames,
                                       Dir() + "/live");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const size_t at = r.err.rfind("panelhost: live: ");
        ASSERT_NE(at, std::string::npos) << r.err;
        unsigned long long drawn = 0, dropped = 0;
        ASSERT_EQ(std::sscanf(r.err.c_str() + at, "panelhost: live: %llu frames drawn, %llu dropped", &drawn, &dropped), 2)
            << r.err;
        const unsigned long long due = static_cast<unsigned long long>(c.seconds * c.fps) + 1;
        EXPECT_EQ(drawn + dropped, due) << r.err;
        EXPECT_EQ(FilesIn(frames), drawn) << r.err;
        if (c.must_drop) {
            EXPECT_GT(dropped, 0u) << r.err;
        }
        const std::string warning = "panelhost: warning: drawing and writing cannot keep up with " +
                                    std::to_string(c.fps) + " frames a second: frames are dropped to stay on time\n";
        const size_t said = r.err.find(warning);
        EXPECT_EQ(said != std::string::npos, dropped > 0) << r.err;
        if (said != std::string::npos) {
            EXPECT_EQ(r.err.find("cannot keep up", said + warning.size()), std::string::npos) << r.err;
        }
    }
}

}  // namespace
