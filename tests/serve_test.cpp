// panelhost serve over plain HTTP: the page, the pushed frame streams (the
// patches of what changed, and the whole-panel PNGs), clicks reaching a
// gauge (its key events in the log), taps beside an area taking it, several
// streams at once, a late watcher of a stale feed, and bad requests refused
// with a reason while the panel runs on; clients that trickle, flood or ask
// for ranges, a port already taken, and the URLs listed on all addresses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "draw/png_reader.h"
#include "run_command.h"

namespace fs = std::filesystem;

namespace {

std::string Write(const std::string& name, const std::string& text) {
    const fs::path dir = fs::temp_directory_path() / ("serve_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path p = dir / name;
    std::ofstream(p) << text;
    return p.string();
}

// The airspeed needle sweeps up and down at 80 knots a second, so every frame
// changes (the server sends a frame only when the panel changed); the
// feathering button, clicked, sends key event 66006 at every update while
// the propeller turns.
constexpr int kPanelW = 400, kPanelH = 300;
constexpr unsigned kFeatherEvent = 66006;

// panelhost serve on a free port, stopped (SIGTERM) at the end.
class Server {
public:
    // `source`: the arguments that give the panel its data; by default the
    // sweeping scenario.
    // `extra`: more arguments.
    explicit Server(std::vector<std::string> source = {}, const std::vector<std::string>& extra = {}) {
        const std::string layout = Write("layout.json", R"({"size": [400, 300], "background": "#102030", "rate": 30,
            "gauges": [{"module": "Kestrin.gau", "gauge": "Airspeed", "position": [0, 0]},
                       {"module": "Kestrin.gau", "gauge": "feather1", "position": [200, 180]}]})");
        const std::string scenario = Write("scenario.json", R"({"duration": 60, "variables": {
            "propeller_eng1": 1,
            "airspeed": {"keys": [[0, {"knots": 0}], [5, {"knots": 400}], [10, {"knots": 0}], [15, {"knots": 400}]]}}})");
        key_log_ = Write("keys.jsonl", "");
        if (source.empty()) source = {"--scenario", scenario};
        std::vector<std::string> argv = {PANELHOST, "serve", "--panel", layout, "--http", "127.0.0.1:0", "--modules",
                                         fs::path(KESTRIN_GAU).parent_path().string(), "--key-log", key_log_};
        argv.insert(argv.end(), source.begin(), source.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execv(PANELHOST, cargv.data());
            _exit(127);
        }
        close(out[1]);
        // The first line is the address it listens on.
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        const std::string prefix = "http://127.0.0.1:";
        if (line.rfind(prefix, 0) == 0) port_ = std::atoi(line.c_str() + prefix.size());
    }
    ~Server() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Stops it; its exit status.
    int Stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    int port() const { return port_; }
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(10, 0);
        return c;
    }
    const std::string& key_log() const { return key_log_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string key_log_;
};

struct Png {
    int width = 0, height = 0;
    std::string bytes;
};

// Reads `count` parts off the frame stream: each a PNG, its size from IHDR.
std::vector<Png> ReadFrames(const Server& s, size_t count, std::string* content_type) {
    std::string buf;
    std::vector<Png> frames;
    auto take = [&] {
        for (;;) {
            const size_t head_end = buf.find("\r\n\r\n");
            if (head_end == std::string::npos) return;
            const std::string head = buf.substr(0, head_end);
            if (head.rfind("--panelframe\r\n", 0) != 0) return (void)(frames.push_back({}), buf.clear());
            const size_t cl = head.find("Content-Length: ");
            if (cl == std::string::npos) return (void)(frames.push_back({}), buf.clear());
            const size_t length = std::stoul(head.substr(cl + 16));
            if (buf.size() < head_end + 4 + length + 2) return;
            Png p;
            p.bytes = buf.substr(head_end + 4, length);
            if (p.bytes.size() > 24 && p.bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
                auto be32 = [&](size_t at) {
                    return int(uint8_t(p.bytes[at])) << 24 | int(uint8_t(p.bytes[at + 1])) << 16 |
                           int(uint8_t(p.bytes[at + 2])) << 8 | int(uint8_t(p.bytes[at + 3]));
                };
                p.width = be32(16);
                p.height = be32(20);
            }
            frames.push_back(std::move(p));
            buf.erase(0, head_end + 4 + length + 2);
        }
    };
    httplib::Client c = s.Client();
    auto res = c.Get(
        "/frames",
        [&](const httplib::Response& r) {
            *content_type = r.get_header_value("Content-Type");
            return r.status == 200;
        },
        [&](const char* data, size_t len) {
            buf.append(data, len);
            take();
            return frames.size() < count;
        });
    return frames;
}

std::vector<unsigned> KeyEventIds(const std::string& path) {
    std::vector<unsigned> ids;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) ids.push_back(nlohmann::json::parse(line)["id"].get<unsigned>());
    return ids;
}

// The patch stream, read as the page reads it: each message a frame of PNG
// patches at their places.
struct Patch {
    int x = 0, y = 0, width = 0, height = 0;
    std::string png;
};
struct Message {
    int flags = -1, width = 0, height = 0;
    uint32_t frame = 0;
    std::vector<Patch> patches;
};

uint32_t Be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

// `count` messages off /stream; a message that does not parse ends the read
// with a message of flags -1.
std::vector<Message> ReadStream(int port, size_t count, std::string* content_type = nullptr) {
    std::string buf;
    std::vector<Message> out;
    auto take = [&] {
        while (buf.size() >= 4) {
            const size_t len = Be32(buf, 0);
            if (buf.size() < 4 + len) return;
            const std::string m = buf.substr(4, len);
            buf.erase(0, 4 + len);
            Message msg;
            if (m.size() < 18 || m[0] != 'P') return (void)(out.push_back(msg), buf.clear());
            msg.flags = uint8_t(m[1]);
            msg.width = int(Be32(m, 2));
            msg.height = int(Be32(m, 6));
            msg.frame = Be32(m, 10);
            size_t at = 18;
            for (uint32_t i = 0, n = Be32(m, 14); i < n; ++i) {
                if (at + 20 > m.size() || at + 20 + Be32(m, at + 16) > m.size())
                    return (void)(out.push_back(Message{}), buf.clear());
                Patch p{int(Be32(m, at)), int(Be32(m, at + 4)), int(Be32(m, at + 8)), int(Be32(m, at + 12)),
                        m.substr(at + 20, Be32(m, at + 16))};
                at += 20 + p.png.size();
                msg.patches.push_back(std::move(p));
            }
            if (at != m.size()) msg.flags = -1;
            out.push_back(std::move(msg));
        }
    };
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    c.Get(
        "/stream",
        [&](const httplib::Response& r) {
            if (content_type) *content_type = r.get_header_value("Content-Type");
            return r.status == 200;
        },
        [&](const char* data, size_t len) {
            buf.append(data, len);
            take();
            return out.size() < count && (out.empty() || out.back().flags >= 0);
        });
    return out;
}

panel::Bitmap DecodePng(const std::string& png) {
    const std::string path = Write("patch.png", "");
    std::ofstream(path, std::ios::binary) << png;
    panel::Bitmap image;
    std::string err;
    EXPECT_TRUE(panel::ReadPng(path, &image, &err)) << err;
    return image;
}

// Lays a message's patches on the picture the page keeps.
void Lay(const Message& m, panel::Bitmap* panel_image) {
    for (const Patch& p : m.patches) {
        const panel::Bitmap b = DecodePng(p.png);
        ASSERT_EQ(b.width, p.width);
        ASSERT_EQ(b.height, p.height);
        ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.width <= panel_image->width && p.y + p.height <= panel_image->height);
        for (int y = 0; y < p.height; ++y)
            std::memcpy(panel_image->row(p.y + y) + size_t(p.x) * 4, b.row(y), size_t(p.width) * 4);
    }
}

TEST(Serve, PageAndFramesArrivePushed) {
    Server s;
    ASSERT_GT(s.port(), 0) << "panelhost serve did not print its address";
    httplib::Client c = s.Client();
    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(page->body.find("fetch('/stream'"), std::string::npos);
    EXPECT_NE(page->body.find("/click"), std::string::npos);
    EXPECT_NE(page->body.find("<title>layout.json</title>"), std::string::npos) << "the title names the layout file";

    std::string type;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Png> frames = ReadFrames(s, 20, &type);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(type, "multipart/x-mixed-replace; boundary=panelframe");
    ASSERT_EQ(frames.size(), 20u);
    for (const Png& f : frames) {
        EXPECT_EQ(f.width, kPanelW);
        EXPECT_EQ(f.height, kPanelH);
    }
    // The needle moves as the flight goes on: the last frame is not the first.
    EXPECT_TRUE(frames.front().bytes != frames.back().bytes) << "the frames did not change";
    // A frame is the panel: the layout's background colour where no gauge is.
    const std::string path = Write("frame.png", "");
    std::ofstream(path, std::ios::binary) << frames.back().bytes;
    panel::Bitmap image;
    std::string err;
    ASSERT_TRUE(panel::ReadPng(path, &image, &err)) << err;
    const uint8_t* p = image.at(390, 5);
    EXPECT_EQ(p[0], 0x10);
    EXPECT_EQ(p[1], 0x20);
    EXPECT_EQ(p[2], 0x30);
    EXPECT_EQ(p[3], 0xff);
    // Pushed at the panel's 30 frames a second, not as fast as they can be
    // made: 20 frames take at least most of 19/30 s.
    EXPECT_GT(took, 0.5);
}

TEST(Serve, ClickReachesTheGaugeUnderIt) {
    Server s;
    ASSERT_GT(s.port(), 0);
    httplib::Client c = s.Client();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(KeyEventIds(s.key_log()).empty()) << "a key event before any click";
    // Panel pixel (250, 230) is gauge pixel (50, 50) of the button placed at
    // (200, 180) at its own size.
    auto res = c.Post("/click", R"({"x": 250, "y": 230})", "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const nlohmann::json out = nlohmann::json::parse(res->body);
    EXPECT_EQ(out["gauge"], "feather1");
    EXPECT_EQ(out["x"], 50);
    EXPECT_EQ(out["y"], 50);
    EXPECT_EQ(out["hit"], true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<unsigned> ids = KeyEventIds(s.key_log());
    ASSERT_FALSE(ids.empty()) << "the click sent no key event";
    for (unsigned id : ids) EXPECT_EQ(id, kFeatherEvent);
    EXPECT_EQ(s.Stop(), 0);
}

TEST(Serve, BadRequestsGetAReasonAndThePanelRunsOn) {
    Server s;
    ASSERT_GT(s.port(), 0);
    struct Case {
        const char* what;
        const char* method;
        const char* path;
        std::string body;
        int status;
        const char* reason;
    } cases[] = {
        {"unknown path", "GET", "/nope", "", 404, "no such path: GET /nope"},
        {"unknown method on a path", "PUT", "/click", "{}", 404, "no such path"},
        {"malformed JSON", "POST", "/click", "{\"x\": 1,", 400, "not JSON"},
        {"no y", "POST", "/click", R"({"x": 1})", 400, "needs {\"x\": X, \"y\": Y}"},
        {"x not a number", "POST", "/click", R"({"x": "1", "y": 1})", 400, "needs {\"x\": X, \"y\": Y}"},
        {"an array", "POST", "/click", "[1, 2]", 400, "needs {\"x\": X, \"y\": Y}"},
        {"off the panel", "POST", "/click", R"({"x": 400, "y": 10})", 400, "outside the 400x300 panel"},
        {"negative", "POST", "/click", R"({"x": -1, "y": 10})", 400, "outside the 400x300 panel"},
        {"outside any gauge", "POST", "/click", R"({"x": 390, "y": 5})", 422, "no gauge at panel pixel (390, 5)"},
        {"a radius not a number", "POST", "/click", R"({"x": 250, "y": 230, "r": "5"})", 400, "\"r\" is a radius"},
        {"a radius too wide", "POST", "/click", R"({"x": 250, "y": 230, "r": 1000})", 400, "from 0 to 64"},
        {"a negative radius", "POST", "/click", R"({"x": 250, "y": 230, "r": -1})", 400, "from 0 to 64"},
        {"huge body", "POST", "/click", std::string(1 << 20, ' '), 413, "over 1024 bytes"},
    };
    for (const Case& k : cases) {
        httplib::Client c = s.Client();
        httplib::Result res = std::string(k.method) == "GET"    ? c.Get(k.path)
                              : std::string(k.method) == "PUT" ? c.Put(k.path, k.body, "application/json")
                                                               : c.Post(k.path, k.body, "application/json");
        ASSERT_TRUE(res) << k.what << ": no answer";
        EXPECT_EQ(res->status, k.status) << k.what;
        EXPECT_NE(res->body.find(k.reason), std::string::npos) << k.what << ": " << res->body;
    }
    // No bad click reached a gauge, and the panel still serves and clicks.
    EXPECT_TRUE(KeyEventIds(s.key_log()).empty());
    ASSERT_TRUE(s.Running());
    std::string type;
    EXPECT_EQ(ReadFrames(s, 3, &type).size(), 3u);
    auto res = s.Client().Post("/click", R"({"x": 250, "y": 230})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST(Serve, SeveralStreamsAndOneClosingDisturbsNoOther) {
    Server s;
    ASSERT_GT(s.port(), 0);
    std::vector<Png> long_run;
    std::string type;
    std::thread watcher([&] { long_run = ReadFrames(s, 30, &type); });
    // Others come and go while it watches: each gets its frames and closes.
    for (int i = 0; i < 4; ++i) {
        std::string t;
        EXPECT_EQ(ReadFrames(s, 2, &t).size(), 2u) << "stream " << i;
    }
    watcher.join();
    EXPECT_EQ(long_run.size(), 30u);
    for (const Png& f : long_run) EXPECT_EQ(f.width, kPanelW);
    EXPECT_TRUE(s.Running());
    EXPECT_EQ(s.Stop(), 0);
}

// Bad command lines and a taken address: one line naming what was wrong,
// exit 2 for the arguments, 1 for the address.
TEST(Serve, BadCommandLinesAreNamed) {
    const std::string layout = Write("plain.json", R"({"size": [100, 100], "gauges": []})");
    const std::string mapping = Write("map.json", R"({"fields": 1, "columns": {"1": {"variable": "airspeed"}}})");
    const std::string base = std::string(PANELHOST) + " serve --panel " + layout + " ";
    struct Case {
        std::string args;
        int code;
        const char* message;
    } cases[] = {
        {"--http nowhere", 2, "bad argument '--http nowhere': needs ADDR:PORT"},
        {"--http 127.0.0.1:70000", 2, "needs ADDR:PORT"},
        {"--http ::1:8080", 2, "bad argument '--http ::1:8080': an IPv6 address goes in brackets, with the port after them: [::1]:8080"},
        {"--http [::1]", 2, "bad argument '--http [::1]': needs [IPV6]:PORT, the address in brackets"},
        {"--http no.such.host.invalid:80", 1, "--http no.such.host.invalid:80: no such address"},
        {"--fps 0", 2, "needs frames per second from 1 to 240"},
        {"--feed 127.0.0.1:0", 2, "the live feed needs --mapping FILE: how its fields map to variables"},
        {"--mapping " + mapping, 2, "--mapping goes with --recording or --feed"},
        {"--scenario a.json --feed 127.0.0.1:0 --mapping " + mapping, 2, "give one source"},
        {"--bogus 1", 2, "bad argument '--bogus': unknown option"},
        {"--http 203.0.113.7:80", 1, "--http 203.0.113.7:80: cannot listen there"},
    };
    for (const Case& k : cases) {
        const RunResult r = RunCommand(base + k.args, "serve_args");
        EXPECT_EQ(r.exit_code, k.code) << k.args;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << k.args << ": " << r.err;
    }
}

// A raw connection to the server, for what an HTTP client would not send.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendRaw(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// What comes back within `seconds`, up to `most` bytes.
std::string ReadRaw(int fd, double seconds, size_t most = 1 << 20) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (out.size() < most) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

int StatusOf(const std::string& response) {
    return response.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(response.c_str() + 9) : -1;
}

// As many browsers watch as may (24), and 40 clients more each send a
// header line every half second and never finish: the page and clicks are
// still answered at once, and the slow clients are dropped at the time
// limit with a reason.
TEST(Serve, TricklingClientsLeaveClicksAThread) {
    Server s;
    ASSERT_GT(s.port(), 0);
    // The browsers stop watching however the test ends.
    struct Watchers {
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        ~Watchers() {
            stop = true;
            for (auto& t : threads) t.join();
        }
    } watchers;
    std::atomic<int> watching{0};
    for (int i = 0; i < 24; ++i)
        watchers.threads.emplace_back([&] {
            httplib::Client c = s.Client();
            bool counted = false;
            c.Get("/frames", [&](const char*, size_t) {
                if (!counted) counted = true, ++watching;
                return !watchers.stop;
            });
        });
    for (int i = 0; i < 200 && watching < 24; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(watching, 24) << "not every browser got the stream";

    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(Connect(s.port()));
        SendRaw(slow.back(), "GET / HTTP/1.1\r\n");
    }
    for (int round = 0; round < 4; ++round) {
        for (int fd : slow) SendRaw(fd, "X-Slow: " + std::to_string(round) + "\r\n");
        httplib::Client c("127.0.0.1", s.port());
        c.set_read_timeout(2, 0);
        auto page = c.Get("/");
        EXPECT_TRUE(page && page->status == 200) << "round " << round << ": no page";
        auto click = c.Post("/click", R"({"x": 250, "y": 230})", "application/json");
        EXPECT_TRUE(click && click->status == 200) << "round " << round << ": the click got no thread";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (int fd : slow) {
        const std::string response = ReadRaw(fd, 5);
        close(fd);
        EXPECT_EQ(StatusOf(response), 408) << response;
        EXPECT_NE(response.find("request not complete within 2 s"), std::string::npos) << response;
    }
    EXPECT_TRUE(s.Running());
}

// Requests the server must not take whole, or not at all: refused as soon
// as their head says so, before their body is sent (within a second, where a
// thread used to wait 5 s for more); and no ranges of the page or of the
// stream.
TEST(Serve, OversizedAndRangedRequestsAreRefusedOrServedWhole) {
    Server s;
    ASSERT_GT(s.port(), 0);
    std::string many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 100; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
    std::string ranges = "bytes=0-1";
    for (int i = 0; i < 1000; ++i) ranges += ",0-100";
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::string has;  // in the answer
    } cases[] = {
        {"a chunked click", "POST /click HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411, "a chunked body is not taken"},
        {"a click of 200 MB", "POST /click HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n", 413, "request body over 1024 bytes"},
        {"100 header lines", many + "\r\n", 431, "over 64 header lines"},
        {"a header of 9 KB", "GET / HTTP/1.1\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n", 431, "over 8192 bytes"},
        {"a bad request line", "NONSENSE\r\n\r\n", 400, "bad request"},
        {"an unknown method", "BREW /click HTTP/1.1\r\n\r\n", 400, "bad request"},
        {"1000 ranges of the page", "GET / HTTP/1.1\r\nRange: " + ranges + "\r\n\r\n", 200, "</html>"},
        {"a range of the stream", "GET /frames HTTP/1.1\r\nRange: bytes=0-10\r\n\r\n", 200,
         "multipart/x-mixed-replace; boundary=panelframe"},
    };
    for (const Case& k : cases) {
        const int fd = Connect(s.port());
        ASSERT_GE(fd, 0);
        SendRaw(fd, k.request);
        // The page whole, or the head of the stream; a second at most.
        const std::string response = ReadRaw(fd, 1, 1 << 16);
        close(fd);
        EXPECT_EQ(StatusOf(response), k.status) << k.what << ": " << response.substr(0, 300);
        EXPECT_NE(response.find(k.has), std::string::npos) << k.what << ": " << response.substr(0, 300);
    }
    EXPECT_TRUE(KeyEventIds(s.key_log()).empty());
    EXPECT_TRUE(s.Running());
}

// A second server on the port of the first is refused, saying the port is
// taken; the first serves on alone.
TEST(Serve, APortTakenIsRefused) {
    Server first;
    ASSERT_GT(first.port(), 0);
    const std::string layout = Write("small.json", R"({"size": [100, 100], "gauges": []})");
    const std::string listen = "127.0.0.1:" + std::to_string(first.port());
    const RunResult r = RunCommand(std::string(PANELHOST) + " serve --panel " + layout + " --http " + listen + " --seconds 5",
                                   "serve_taken");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "panelhost: --http " + listen + ": port " + std::to_string(first.port()) +
                         " is taken: another program listens on it\n");
    EXPECT_TRUE(first.Running());
    auto page = first.Client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

// An IPv6 address in brackets is listened on and printed so; where the
// machine has no IPv6 the refusal says so.
TEST(Serve, ListensOnIpv6) {
    const std::string layout = Write("small6.json", R"({"size": [100, 100], "gauges": []})");
    const RunResult r = RunCommand(std::string(PANELHOST) + " serve --panel " + layout + " --http [::1]:0 --seconds 1",
                                   "serve_ipv6");
    if (r.exit_code == 1 && r.err.find("cannot listen there") != std::string::npos) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("http://[::1]:", 0), 0u) << r.out;
}

// A watcher's first message is the whole panel; then each frame brings only
// patches of what changed, smaller than the panel. Laid one over another,
// they make the very panel that a watcher joining later is sent whole.
TEST(Serve, PatchesAddUpToTheWholePanel) {
    Server s;
    ASSERT_GT(s.port(), 0);
    std::vector<Message> first;
    std::string type;
    std::thread watcher([&] { first = ReadStream(s.port(), 45, &type); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::vector<Message> late = ReadStream(s.port(), 1);
    watcher.join();
    EXPECT_EQ(type, "application/octet-stream");
    ASSERT_EQ(late.size(), 1u);
    ASSERT_EQ(first.size(), 45u);
    for (const Message* m : std::vector<const Message*>{&first.front(), &late.front()}) {
        EXPECT_EQ(m->flags, 1) << "a watcher's first message is the whole panel, not held";
        EXPECT_EQ(m->width, kPanelW);
        EXPECT_EQ(m->height, kPanelH);
        ASSERT_EQ(m->patches.size(), 1u);
        EXPECT_EQ(m->patches[0].x, 0);
        EXPECT_EQ(m->patches[0].y, 0);
        EXPECT_EQ(m->patches[0].width, kPanelW);
        EXPECT_EQ(m->patches[0].height, kPanelH);
    }
    panel::Bitmap shown = panel::Bitmap::Make(kPanelW, kPanelH);
    uint32_t last = 0;
    bool compared = false;
    int with_patches = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        const Message& m = first[i];
        ASSERT_GE(m.flags, 0) << "message " << i << " does not parse";
        if (i > 0) {
            EXPECT_EQ(m.flags, 0) << "message " << i;
            EXPECT_GT(m.frame, last) << "message " << i;
            // The needle sweeps: a frame changes a part of the airspeed
            // gauge (200x200 at the top left), never the whole panel. (A
            // needle resting on its stop changes nothing: then a message of
            // no patches comes once a second.)
            with_patches += !m.patches.empty();
            for (const Patch& p : m.patches) EXPECT_LT(p.width * p.height, kPanelW * kPanelH) << "message " << i;
        }
        if (!compared && m.frame > late.front().frame) {
            const panel::Bitmap whole = DecodePng(late.front().patches[0].png);
            EXPECT_EQ(shown.pixels, whole.pixels) << "the patches up to frame " << late.front().frame
                                                  << " do not make the panel sent whole for it";
            compared = true;
        }
        last = m.frame;
        Lay(m, &shown);
    }
    EXPECT_TRUE(compared) << "the first watcher's messages ended before frame " << late.front().frame;
    EXPECT_GE(with_patches, 30) << "of 44 messages after the first";
}

// A live feed that never sends goes stale; a browser that comes after that
// is sent the panel at once as it stands, the stale mark over every gauge:
// each gauge's box framed in amber (255, 170, 0).
TEST(Serve, ALateWatcherOfAStaleFeedSeesTheMark) {
    const std::string mapping = Write("stale_map.json", R"({"fields": 1, "columns": {"1": {"variable": "airspeed"}}})");
    Server s({"--feed", "127.0.0.1:0", "--mapping", mapping});
    ASSERT_GT(s.port(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Message> m = ReadStream(s.port(), 1);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].flags, 3) << "whole and held";
    ASSERT_EQ(m[0].patches.size(), 1u);
    const panel::Bitmap b = DecodePng(m[0].patches[0].png);
    ASSERT_EQ(b.width, kPanelW);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{100, 1}, std::pair{200, 180}}) {
        const uint8_t* p = b.at(x, y);
        EXPECT_EQ(p[0], 255) << x << "," << y;
        EXPECT_EQ(p[1], 170) << x << "," << y;
        EXPECT_EQ(p[2], 0) << x << "," << y;
    }
    // Where no gauge is, the background, unmarked.
    EXPECT_EQ(b.at(390, 5)[0], 0x10);
    // Not held back until something changes (a held panel never does).
    EXPECT_LT(took, 2.0);
}

// A feed that stops: a browser that was watching goes away, the feed goes
// stale, and one that comes after is shown the mark at once on either
// stream, never the last frame from before.
TEST(Serve, AStreamOpenedAfterTheFeedStoppedShowsTheMark) {
    const std::string mapping = Write("stop_map.json", R"({"fields": 1, "columns": {"1": {"variable": "airspeed"}}})");
    const int feed_port = 30000 + getpid() % 20000;
    Server s({"--feed", "127.0.0.1:" + std::to_string(feed_port), "--mapping", mapping});
    ASSERT_GT(s.port(), 0);
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(feed_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        while (feeding) {
            sendto(udp, "120\n", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto amber = [](const panel::Bitmap& b) {
        const uint8_t* p = b.at(0, 0);
        return p[0] == 255 && p[1] == 170 && p[2] == 0;
    };
    // Watched while live: no mark.
    std::string type;
    const std::vector<Png> live_frames = ReadFrames(s, 3, &type);
    const std::vector<Message> live_messages = ReadStream(s.port(), 3);
    feeding = false;
    feeder.join();
    close(udp);
    ASSERT_EQ(live_frames.size(), 3u);
    ASSERT_FALSE(live_messages.empty());
    EXPECT_FALSE(amber(DecodePng(live_frames.back().bytes))) << "marked stale while the feed was live";
    EXPECT_EQ(live_messages.front().flags, 1) << "whole, not held";
    // Stale after 2 s without a datagram.
    std::this_thread::sleep_for(std::chrono::milliseconds(2700));
    const std::vector<Png> late_frames = ReadFrames(s, 1, &type);
    const std::vector<Message> late_messages = ReadStream(s.port(), 1);
    ASSERT_EQ(late_frames.size(), 1u);
    ASSERT_EQ(late_messages.size(), 1u);
    EXPECT_TRUE(amber(DecodePng(late_frames.front().bytes))) << "/frames sent a frame from before the feed stopped";
    EXPECT_EQ(late_messages.front().flags, 3) << "whole and held";
    ASSERT_EQ(late_messages.front().patches.size(), 1u);
    EXPECT_TRUE(amber(DecodePng(late_messages.front().patches[0].png))) << "/stream sent the panel unmarked";
}

// The clickable areas as JSON; a tap a few pixels beside one, sent with a
// radius, takes it at its nearest point, and the same point without a
// radius misses it.
TEST(Serve, AreasAndTapsBesideThem) {
    Server s;
    ASSERT_GT(s.port(), 0);
    auto res = s.Client().Get("/areas");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const nlohmann::json areas = nlohmann::json::parse(res->body, nullptr, false);
    ASSERT_TRUE(areas.is_object()) << res->body;
    EXPECT_EQ(areas["width"], kPanelW);
    EXPECT_EQ(areas["height"], kPanelH);
    const nlohmann::json* feather = nullptr;
    for (const nlohmann::json& a : areas["areas"])
        if (a["gauge"] == "feather1") feather = &a;
    ASSERT_NE(feather, nullptr) << res->body;
    const int x = (*feather)["x"], y = (*feather)["y"], w = (*feather)["width"], h = (*feather)["height"];
    // The button is placed at (200, 180): its areas lie within its box.
    EXPECT_GE(x, 200);
    EXPECT_GE(y, 180);
    EXPECT_FALSE((*feather)["cursor"].get<std::string>().empty());
    // Left of the area, a little off the gauge's box too: the tap is still
    // the area's.
    const int tx = x - 3, ty = y + h / 2;
    const std::string near = "{\"x\": " + std::to_string(tx) + ", \"y\": " + std::to_string(ty) + ", \"r\": 5}";
    const std::string exact = "{\"x\": " + std::to_string(tx) + ", \"y\": " + std::to_string(ty) + "}";
    auto missed = s.Client().Post("/click", exact, "application/json");
    ASSERT_TRUE(missed);
    EXPECT_TRUE(missed->status != 200 || nlohmann::json::parse(missed->body)["hit"] == false) << missed->body;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(KeyEventIds(s.key_log()).empty()) << "a click beside the area without a radius reached it";
    auto tapped = s.Client().Post("/click", near, "application/json");
    ASSERT_TRUE(tapped);
    ASSERT_EQ(tapped->status, 200) << tapped->body;
    const nlohmann::json out = nlohmann::json::parse(tapped->body);
    EXPECT_EQ(out["gauge"], "feather1");
    EXPECT_EQ(out["hit"], true);
    // At the area's nearest point: its left edge, the tap's height.
    EXPECT_EQ(out["x"], x - 200);
    EXPECT_EQ(out["y"], ty - 180);
    (void)w;
    std::vector<unsigned> ids;
    for (int i = 0; i < 30 && ids.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ids = KeyEventIds(s.key_log());
    }
    ASSERT_FALSE(ids.empty()) << "the tap sent no key event";
    EXPECT_EQ(ids.front(), kFeatherEvent);
}

// A watcher that stops reading for a while is not sent the frames it
// missed, one after another, when it reads again: its backlog gives way to
// the whole panel at once.
TEST(Serve, AWatcherThatFallsBehindIsSentTheWholePanel) {
    Server s({}, {"--fps", "60"});
    ASSERT_GT(s.port(), 0);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(s.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    SendRaw(fd, "GET /stream HTTP/1.1\r\nHost: panel\r\n\r\n");
    // Not read for 3 s: 180 frames of the sweeping needle.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::string raw = ReadRaw(fd, 1.5, size_t(16) << 20);
    close(fd);
    // The answer's body, its chunks joined.
    const size_t head_end = raw.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << raw.substr(0, 200);
    std::string body;
    for (size_t at = head_end + 4; at < raw.size();) {
        const size_t eol = raw.find("\r\n", at);
        if (eol == std::string::npos) break;
        const size_t n = std::stoul(raw.substr(at, eol - at), nullptr, 16);
        if (n == 0 || eol + 2 + n > raw.size()) break;
        body += raw.substr(eol + 2, n);
        at = eol + 2 + n + 2;
    }
    std::vector<int> flags;
    size_t bytes = 0;
    for (size_t at = 0; at + 4 <= body.size();) {
        const size_t len = Be32(body, at);
        if (at + 4 + len > body.size() || len < 2) break;
        flags.push_back(uint8_t(body[at + 5]));
        bytes += 4 + len;
        at += 4 + len;
    }
    ASSERT_GE(flags.size(), 2u) << "messages read: " << flags.size();
    EXPECT_EQ(flags.front() & 1, 1) << "the first message is the whole panel";
    EXPECT_NE(std::find_if(flags.begin() + 1, flags.end(), [](int f) { return (f & 1) != 0; }), flags.end())
        << flags.size() << " messages, " << bytes << " bytes, and no whole panel after the first: the backlog was sent";
    EXPECT_TRUE(s.Running());
}

// On all addresses the first line is still a URL to open, every address
// follows, one a line, loopback last; a pipe gets no QR code.
TEST(Serve, AllAddressesAreListed) {
    const std::string layout = Write("small_any.json", R"({"size": [100, 100], "gauges": []})");
    const RunResult r = RunCommand(std::string(PANELHOST) + " serve --panel " + layout + " --http 0.0.0.0:0 --seconds 1",
                                   "serve_any");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    ASSERT_FALSE(lines.empty());
    const std::string port = lines.front().substr(lines.front().rfind(':') + 1);
    for (const std::string& l : lines) {
        EXPECT_EQ(l.rfind("http://", 0), 0u) << l;
        EXPECT_EQ(l.substr(l.rfind(':') + 1), port) << l;
        EXPECT_EQ(l.find("0.0.0.0"), std::string::npos) << "a URL no browser can open: " << l;
    }
    EXPECT_EQ(lines.back(), "http://127.0.0.1:" + port);
}

}  // namespace
