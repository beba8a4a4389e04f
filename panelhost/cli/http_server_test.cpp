// HttpServer against hostile clients on loopback: requests over its limits
// answered at once and never read whole, clients that trickle dropped at
// the time limit while others are served, a port another server holds
// refused, IPv6 addresses by name, and a stop that frees a thread stuck
// writing to a client that does not read.
#include "http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using panelhost::HttpLimits;
using panelhost::HttpServer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kPage = "the page";

// A server with a page, an echo of POST bodies and an endless stream.
struct TestServer {
    explicit TestServer(const HttpLimits& limits = HttpLimits()) : server(limits) {
        server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/plain"); });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
        server.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                const std::string block(1 << 16, 'x');
                return sink.write(block.data(), block.size());
            });
        });
        std::string err;
        ok = server.Bind("127.0.0.1", 0, &err);
        EXPECT_TRUE(ok) << err;
        if (ok) server.Start();
    }
    HttpServer server;
    bool ok = false;
};

int Connect(int port, int family = AF_INET) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage a = {};
    socklen_t len = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        v6->sin6_addr = in6addr_loopback;
        len = sizeof *v6;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void Send(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;  // the server closed: what it answered is still there to read
        done += size_t(n);
    }
}

// What the server sends until it closes, or until `seconds` pass.
std::string ReadAll(int fd, double seconds) {
    std::string out;
    const auto end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    for (;;) {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p = {fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return out + "<timed out>";
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return out;
        out.append(buf, size_t(n));
    }
}

int Status(const std::string& response) {
    return response.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(response.c_str() + 9) : -1;
}

std::string Body(const std::string& response) {
    const size_t at = response.find("\r\n\r\n");
    return at == std::string::npos ? "" : response.substr(at + 4);
}

// Each request whole (or its head alone, the body never sent): answered at
// once with its status and reason, well inside the time limit.
TEST(HttpServer, RequestsOverTheLimitsAreAnsweredAtOnce) {
    HttpLimits limits;
    limits.request_seconds = 30;
    TestServer s(limits);
    ASSERT_TRUE(s.ok);
    std::string many_headers = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 65; ++i) many_headers += "X-" + std::to_string(i) + ": 1\r\n";
    std::string ranges = "bytes=0-1";
    for (int i = 0; i < 1000; ++i) ranges += ",0-7";
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::string body;  // the answer's body, or a part of it
    } cases[] = {
        {"a page", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200, kPage},
        {"a body echoed", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
        {"a bad request line", "NONSENSE\r\n\r\n", 400, ""},
        {"an unknown method", "BREW / HTTP/1.1\r\n\r\n", 400, ""},
        {"a header line of 9 KB", "GET / HTTP/1.1\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n", 431,
         "request line and headers over 8192 bytes"},
        {"65 header lines", many_headers + "\r\n", 431, "over 64 header lines"},
        {"65 header lines, no end yet", many_headers, 431, "over 64 header lines"},
        {"a chunked body, head alone", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411,
         "a chunked body is not taken; send Content-Length, at most 1024 bytes"},
        {"a body over the limit, head alone", "POST /echo HTTP/1.1\r\nContent-Length: 1025\r\n\r\n", 413,
         "request body over 1024 bytes"},
        {"a length not a number", "POST /echo HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello", 400,
         "Content-Length is not a whole number"},
        {"two lengths", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\ncontent-length: 6\r\n\r\nhello!", 400,
         "two Content-Length headers differ"},
        {"a line with no colon", "GET / HTTP/1.1\r\nnonsense\r\n\r\n", 400, "a header line without a colon"},
        {"a range", "GET / HTTP/1.1\r\nRange: bytes=0-1\r\n\r\n", 200, kPage},
        {"1000 overlapping ranges", "GET / HTTP/1.1\r\nRange: " + ranges + "\r\n\r\n", 200, kPage},
    };
    for (const Case& k : cases) {
        const int fd = Connect(s.server.port());
        ASSERT_GE(fd, 0);
        Send(fd, k.request);
        const std::string response = ReadAll(fd, 5);
        close(fd);
        EXPECT_EQ(Status(response), k.status) << k.what << ": " << response.substr(0, 200);
        if (k.status == 200) {
            EXPECT_EQ(Body(response), k.body) << k.what;
        } else {
            EXPECT_NE(Body(response).find(k.body), std::string::npos) << k.what << ": " << response.substr(0, 200);
        }
    }
}

// A client that waits for 100 Continue before it sends its body gets it.
TEST(HttpServer, ExpectContinueIsAnswered) {
    TestServer s;
    ASSERT_TRUE(s.ok);
    const int fd = Connect(s.server.port());
    Send(fd, "POST /echo HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    char buf[64] = {};
    ASSERT_GT(recv(fd, buf, sizeof buf - 1, 0), 0);
    EXPECT_STREQ(buf, "HTTP/1.1 100 Continue\r\n\r\n");
    Send(fd, "hello");
    const std::string response = ReadAll(fd, 5);
    close(fd);
    EXPECT_EQ(Status(response), 200) << response;
    EXPECT_EQ(Body(response), "hello");
}

// Ten million header lines and 50 MB of chunked body, sent as fast as the
// server takes them: refused after a few kilobytes, the rest never kept and
// soon no longer read.
TEST(HttpServer, FloodsAreCutShort) {
    TestServer s;
    ASSERT_TRUE(s.ok);
    const std::string lines = [] {
        std::string l;
        for (int i = 0; i < 10000; ++i) l += "X: y\r\n";
        return l;
    }();
    struct Case {
        const char* what;
        std::string head, repeat;
        int times, status;
    } cases[] = {
        {"10000000 header lines", "GET / HTTP/1.1\r\n", lines, 1000, 431},
        {"50 MB chunked", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         "100000\r\n" + std::string(0x100000, 'x') + "\r\n", 50, 411},
    };
    for (const Case& k : cases) {
        const int fd = Connect(s.server.port());
        Send(fd, k.head);
        size_t sent = 0;
        for (int i = 0; i < k.times; ++i) {
            const ssize_t n = send(fd, k.repeat.data(), k.repeat.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        const std::string response = ReadAll(fd, 5);
        close(fd);
        // The answer may be lost to a reset when the server closed on bytes
        // it did not read; that it did not read them all is the point.
        if (!response.empty() && Status(response) != -1) {
            EXPECT_EQ(Status(response), k.status) << k.what;
        }
        EXPECT_LT(sent, k.repeat.size() * size_t(k.times)) << k.what << ": the server took it all";
    }
    // And it serves on.
    const int fd = Connect(s.server.port());
    Send(fd, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Status(ReadAll(fd, 5)), 200);
    close(fd);
}

// Clients that send a header line now and then hold no thread: with two
// threads and thirty such clients, requests are answered at once; each
// trickler is dropped with a 408 at the time limit.
TEST(HttpServer, TricklingClientsHoldNoThread) {
    HttpLimits limits;
    limits.threads = 2;
    limits.request_seconds = 1.5;
    TestServer s(limits);
    ASSERT_TRUE(s.ok);
    std::vector<int> tricklers;
    for (int i = 0; i < 30; ++i) {
        tricklers.push_back(Connect(s.server.port()));
        Send(tricklers.back(), "GET / HTTP/1.1\r\n");
    }
    for (int round = 0; round < 3; ++round) {
        for (int fd : tricklers) Send(fd, "X-Slow: 1\r\n");
        const int fd = Connect(s.server.port());
        Send(fd, "GET / HTTP/1.1\r\n\r\n");
        const std::string response = ReadAll(fd, 1);
        close(fd);
        EXPECT_EQ(Status(response), 200) << "round " << round << ": " << response;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (int fd : tricklers) {
        const std::string response = ReadAll(fd, 5);
        close(fd);
        EXPECT_EQ(Status(response), 408) << response;
        EXPECT_NE(response.find("request not complete within 1.5 s"), std::string::npos) << response;
    }
}

// Past the number of connections allowed to wait, the one waiting longest
// is dropped to make room: a new client always gets in.
TEST(HttpServer, TheLongestWaitingMakesRoom) {
    HttpLimits limits;
    limits.max_waiting = 4;
    limits.request_seconds = 30;
    TestServer s(limits);
    ASSERT_TRUE(s.ok);
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(Connect(s.server.port()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // in this order
    }
    const int fd = Connect(s.server.port());
    Send(fd, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Status(ReadAll(fd, 5)), 200);
    close(fd);
    const std::string dropped = ReadAll(idle[0], 5);
    EXPECT_EQ(Status(dropped), 503) << dropped;
    EXPECT_NE(dropped.find("too many connections waiting"), std::string::npos);
    for (int f : idle) close(f);
}

// A port another server listens on is refused, whether or not that one
// asked to share it; the message says the port is taken.
TEST(HttpServer, APortTakenIsRefused) {
    TestServer first;
    ASSERT_TRUE(first.ok);
    const int shared = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(shared, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    setsockopt(shared, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(shared, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(shared, 4), 0);
    socklen_t len = sizeof a;
    getsockname(shared, reinterpret_cast<sockaddr*>(&a), &len);
    for (int port : {first.server.port(), int(ntohs(a.sin_port))}) {
        HttpServer second;
        std::string err;
        EXPECT_FALSE(second.Bind("127.0.0.1", port, &err));
        EXPECT_EQ(err, "127.0.0.1:" + std::to_string(port) + ": port " + std::to_string(port) +
                           " is taken: another program listens on it");
    }
    close(shared);
}

// Served over IPv6 on loopback, where the machine has it; a name that is no
// address is refused as such.
TEST(HttpServer, ServesOverIpv6) {
    HttpServer bad;
    std::string err;
    EXPECT_FALSE(bad.Bind("no.such.host.invalid", 0, &err));
    EXPECT_EQ(err.rfind("no.such.host.invalid:0: no such address: ", 0), 0u) << err;

    TestServer s;
    HttpServer v6;
    v6.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/plain"); });
    if (!v6.Bind("::1", 0, &err)) {
        EXPECT_NE(err.find("cannot listen there"), std::string::npos) << err;
        GTEST_SKIP() << "no IPv6 loopback here: " << err;
    }
    EXPECT_EQ(v6.url_host(), "[::1]");
    v6.Start();
    const int fd = Connect(v6.port(), AF_INET6);
    ASSERT_GE(fd, 0);
    Send(fd, "GET / HTTP/1.1\r\n\r\n");
    const std::string response = ReadAll(fd, 5);
    close(fd);
    EXPECT_EQ(Status(response), 200) << response;
    EXPECT_EQ(Body(response), kPage);
}

// A client that takes a stream and never reads it holds a thread, stuck
// writing; Stop frees it at once rather than at the write limit.
TEST(HttpServer, StopFreesAThreadStuckWriting) {
    HttpLimits limits;
    limits.write_seconds = 120;
    auto s = std::make_unique<TestServer>(limits);
    ASSERT_TRUE(s->ok);
    const int fd = Connect(s->server.port());
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Send(fd, "GET /stream HTTP/1.1\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the send buffers fill
    const auto start = Clock::now();
    s->server.Stop();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(took, limits.write_seconds / 2) << "Stop waited for the write limit";
    close(fd);
}

}  // namespace
