// panelhost serve's HTTP server, which no client can starve: cpp-httplib
// parses each request, routes it and writes the answer, but a connection is
// given one of its threads only once its whole request (line, headers and
// body) has arrived. One thread of our own reads every connection's request
// as it trickles in, within a time limit and size limits, and answers and
// drops those that break them; so a thread is only ever held by writing an
// answer, and the long answers (the frame streams) are capped by the caller.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace panelhost {

struct HttpLimits {
    double request_seconds = 2;     // from connecting to the request's last byte
    size_t max_head_bytes = 8192;   // the request line and headers
    size_t max_header_lines = 64;
    size_t max_body_bytes = 1024;   // chunked bodies are refused whole
    size_t threads = 32;            // that answer complete requests
    size_t max_waiting = 128;       // connections whose request is still coming; past it the oldest is dropped
    size_t max_queued = 64;         // complete requests waiting for a thread; past it 503
    double write_seconds = 5;       // a write that cannot go on for this long ends its connection
    // The kernel's send buffer of each connection, 0 leaving it to grow as
    // it will (to megabytes): a stream to a slow client then backs up in
    // the server's own bounded queue, where it can be dropped, rather than
    // seconds of old frames in the kernel.
    int send_buffer_bytes = 0;
};

class HttpServer : public httplib::Server {
public:
    explicit HttpServer(const HttpLimits& limits = HttpLimits());
    ~HttpServer() override;

    // Binds the address, port 0 taking any free port. A port another
    // process listens on is refused (no SO_REUSEPORT, which would have the
    // kernel split the connections between the two); errors begin with the
    // address as ADDR:PORT and say which.
    bool Bind(const std::string& host, int port, std::string* err);
    int port() const { return port_; }
    // The address as a URL's host: 127.0.0.1, [::1].
    std::string url_host() const;

    // Serves on threads of its own until Stop, which ends every
    // connection, even one stuck writing to a client that does not read.
    void Start();
    void Stop();

private:
    struct Waiting;
    class Connection;
    void Accept();
    void Front();
    // The request complete, refused, or still coming.
    enum class Read { kMore, kComplete, kRefused };
    Read Examine(Waiting& w);
    // Answers and stops reading the request; Refuse also drops the
    // connection at once; Drop drops it, answering unless it was answered.
    void Answer(Waiting& w, int status, const std::string& reason);
    void Refuse(Waiting& w, int status, const std::string& reason);
    void Drop(Waiting& w, int status, const std::string& reason);
    void Dispatch(Waiting& w);
    void Serve(int fd, std::string request);

    HttpLimits limits_;
    int listen_fd_ = -1, port_ = 0, family_ = 0;
    std::string host_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread front_;
    std::unique_ptr<httplib::ThreadPool> pool_;
    std::mutex open_m_;
    std::set<int> open_;  // connections a thread answers
    std::atomic<size_t> active_{0};
};

}  // namespace panelhost
