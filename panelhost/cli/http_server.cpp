// The server's front thread (every connection's request read in full, under
// its limits, before a thread takes it) and the stream cpp-httplib answers
// through.
#include "http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace panelhost {
namespace {

using Clock = std::chrono::steady_clock;

int Millis(double seconds) { return int(std::lround(seconds * 1000)); }

// The most read and thrown away after a refusal.
constexpr size_t kDrainBytes = size_t(4) << 20;

const char* StatusText(int status) {
    switch (status) {
        case 100: return "Continue";
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

bool SameName(const std::string& line, size_t colon, const char* name) {
    const size_t n = std::strlen(name);
    if (colon != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    return true;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Writes what the socket takes at once: a short answer to a client being
// dropped is worth a try, never a wait.
void SendNow(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

// One request, read whole by the front thread, answered through cpp-httplib:
// reads come from the bytes already read, writes go to the socket, each
// waiting at most the write limit for the client to take more.
class HttpServer::Connection : public httplib::Stream {
public:
    Connection(int fd, std::string request, int write_ms) : fd_(fd), request_(std::move(request)), write_ms_(write_ms) {}
    bool is_readable() const override { return at_ < request_.size(); }
    bool is_writable() const override {
        pollfd p = {fd_, POLLOUT, 0};
        int n;
        while ((n = poll(&p, 1, write_ms_)) < 0 && errno == EINTR) {}
        return n > 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
    }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, request_.size() - at_);
        std::memcpy(ptr, request_.data() + at_, n);
        at_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        for (size_t done = 0; done < size;) {
            const ssize_t n = send(fd_, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!is_writable()) return -1;
            } else {
                return -1;
            }
        }
        return ssize_t(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { Name(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Name(getsockname, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    void Name(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
        sockaddr_storage a = {};
        socklen_t len = sizeof a;
        char text[INET6_ADDRSTRLEN] = "";
        port = 0;
        if (get(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        if (a.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    int fd_;
    std::string request_;
    size_t at_ = 0;
    int write_ms_;
};

// A connection whose request is still coming.
struct HttpServer::Waiting {
    int fd = -1;
    Clock::time_point deadline;
    std::string data;
    size_t scanned = 0;      // bytes looked through for line ends
    size_t lines = 0;        // line ends among them
    size_t need = 0;         // the whole request's bytes, once the head is in
    bool continued = false;  // 100 Continue sent
    size_t draining = 0;     // answered; bytes still to be read and thrown away
};

HttpServer::HttpServer(const HttpLimits& limits) : limits_(limits) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Bind(const std::string& host, int port, std::string* err) {
    const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                              std::to_string(port) + ": ";
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (gai != 0) return (*err = where + "no such address: " + gai_strerror(gai), false);
    int error = 0;
    for (const addrinfo* a = found; a && listen_fd_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // SO_REUSEADDR lets a restarted server take its port while old
        // connections linger; unlike SO_REUSEPORT it never lets two listen.
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
            error = errno;
            close(fd);
            continue;
        }
        listen_fd_ = fd;
        family_ = a->ai_family;
    }
    freeaddrinfo(found);
    if (listen_fd_ < 0) {
        *err = where;
        switch (error) {
            case EADDRINUSE: *err += "port " + std::to_string(port) + " is taken: another program listens on it"; break;
            case EADDRNOTAVAIL: *err += "cannot listen there: the address is not one of this machine's"; break;
            case EACCES: *err += "cannot listen there: ports below 1024 need root"; break;
            case EAFNOSUPPORT: *err += "cannot listen there: this machine has no IPv6"; break;
            default: *err += std::string("cannot listen there: ") + std::strerror(error); break;
        }
        return false;
    }
    sockaddr_storage a = {};
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    host_ = host;
    // cpp-httplib ends a long answer when it sees the server socket gone.
    svr_sock_ = listen_fd_;
    return true;
}

std::string HttpServer::url_host() const { return family_ == AF_INET6 ? "[" + host_ + "]" : host_; }

void HttpServer::Start() {
    if (listen_fd_ < 0 || front_.joinable()) return;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    pool_ = std::make_unique<httplib::ThreadPool>(limits_.threads);
    front_ = std::thread([this] { Front(); });
}

void HttpServer::Stop() {
    if (stopping_.exchange(true)) return;
    if (wake_[1] >= 0) {
        const char c = 0;
        if (::write(wake_[1], &c, 1) < 0) { /* the front thread also wakes within its poll's time limit */ }
    }
    if (front_.joinable()) front_.join();
    svr_sock_ = INVALID_SOCKET;
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
    {
        // A thread stuck writing to a client that does not read is freed.
        std::lock_guard<std::mutex> l(open_m_);
        for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    if (pool_) pool_->shutdown();
    pool_.reset();
    for (int& fd : wake_)
        if (fd >= 0) close(fd), fd = -1;
}

void HttpServer::Front() {
    std::vector<Waiting> waiting;
    std::vector<pollfd> fds;
    char buf[4096];
    const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits_.request_seconds));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", limits_.request_seconds);
    const std::string too_slow = std::string("request not complete within ") + seconds + " s";
    while (!stopping_) {
        fds.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listen_fd_, POLLIN, 0});
        for (const Waiting& w : waiting) fds.push_back({w.fd, POLLIN, 0});
        int timeout = 1000;
        if (!waiting.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waiting.front().deadline - Clock::now());
            timeout = std::clamp(int(left.count()) + 1, 0, 1000);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (stopping_) break;
        const auto now = Clock::now();
        // Reads first, then deadlines, then new connections: a request that
        // has come whole is taken even at its deadline.
        for (size_t i = 0; i < waiting.size(); ++i) {
            Waiting& w = waiting[i];
            if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // One byte past the most a request may take, so that going over shows.
            const size_t cap = limits_.max_head_bytes + limits_.max_body_bytes + 1;
            const size_t room = std::min(sizeof buf, cap - std::min(cap, w.data.size()));
            const ssize_t n = recv(w.fd, buf, w.draining ? sizeof buf : room, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (n <= 0 || (w.draining && size_t(n) >= w.draining)) {
                close(w.fd);
                w.fd = -1;
                continue;
            }
            if (w.draining) {
                w.draining -= size_t(n);
                continue;
            }
            w.data.append(buf, size_t(n));
            switch (Examine(w)) {
                case Read::kMore: break;
                case Read::kRefused: break;  // answered; what follows is thrown away
                case Read::kComplete: Dispatch(w); break;
            }
        }
        for (Waiting& w : waiting)
            if (w.fd >= 0 && now >= w.deadline) Drop(w, 408, too_slow);
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.fd < 0; }),
                      waiting.end());
        if (!(fds[1].revents & POLLIN)) continue;
        for (;;) {
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors: the longest waiting makes room, so a
                // click that comes next still gets in.
                if ((errno == EMFILE || errno == ENFILE) && !waiting.empty()) {
                    Drop(waiting.front(), 503, "too many connections; try later");
                    waiting.erase(waiting.begin());
                }
                break;
            }
            if (waiting.size() >= limits_.max_waiting) {
                Drop(waiting.front(), 503, "too many connections waiting to send their requests; try later");
                waiting.erase(waiting.begin());
            }
            Waiting w;
            w.fd = fd;
            w.deadline = Clock::now() + limit;
            waiting.push_back(std::move(w));
        }
    }
    for (Waiting& w : waiting)
        if (w.fd >= 0) close(w.fd);
}

HttpServer::Read HttpServer::Examine(Waiting& w) {
    const std::string& d = w.data;
    if (w.need == 0) {
        // Line ends counted as the bytes come, never looked through twice.
        size_t head_end = std::string::npos;
        for (size_t i = w.scanned > 0 ? w.scanned - 1 : 0; i + 1 < d.size(); ++i) {
            if (d[i] != '\r' || d[i + 1] != '\n') continue;
            ++w.lines;
            if (i >= 2 && d[i - 2] == '\r' && d[i - 1] == '\n') {
                head_end = i + 2;
                break;
            }
        }
        w.scanned = head_end == std::string::npos ? d.size() : head_end;
        // The request line and the blank line that ends the head are not headers.
        const size_t headers = w.lines >= 2 ? w.lines - 2 : 0;
        if (headers > limits_.max_header_lines || (head_end == std::string::npos && w.lines > limits_.max_header_lines + 1))
            return Answer(w, 431, "over " + std::to_string(limits_.max_header_lines) + " header lines"), Read::kRefused;
        if ((head_end == std::string::npos ? d.size() : head_end) > limits_.max_head_bytes)
            return Answer(w, 431, "request line and headers over " + std::to_string(limits_.max_head_bytes) + " bytes"),
                   Read::kRefused;
        if (head_end == std::string::npos) return Read::kMore;

        // The head, less what is not served here: Range (the page is small,
        // the stream endless) and Expect (answered below). Chunked bodies
        // are refused unread, a body's length must be given and small.
        std::string head;
        size_t body = 0;
        bool has_length = false, expect = false;
        size_t from = d.find("\r\n") + 2;
        head = d.substr(0, from);
        while (from + 2 < head_end) {
            const size_t to = d.find("\r\n", from);
            const std::string line = d.substr(from, to - from);
            from = to + 2;
            const size_t colon = line.find(':');
            if (colon == std::string::npos) return Answer(w, 400, "a header line without a colon"), Read::kRefused;
            const std::string value = Trim(line.substr(colon + 1));
            if (SameName(line, colon, "transfer-encoding"))
                return Answer(w, 411, "a chunked body is not taken; send Content-Length, at most " +
                                          std::to_string(limits_.max_body_bytes) + " bytes"),
                       Read::kRefused;
            if (SameName(line, colon, "content-length")) {
                if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
                    return Answer(w, 400, "Content-Length is not a whole number"), Read::kRefused;
                const size_t length = std::stoull(value);
                if (has_length && length != body) return Answer(w, 400, "two Content-Length headers differ"), Read::kRefused;
                if (length > limits_.max_body_bytes)
                    return Answer(w, 413, "request body over " + std::to_string(limits_.max_body_bytes) + " bytes"),
                           Read::kRefused;
                has_length = true;
                body = length;
            }
            if (SameName(line, colon, "range") || SameName(line, colon, "if-range")) continue;
            if (SameName(line, colon, "expect")) {
                expect = true;
                continue;
            }
            head += line + "\r\n";
        }
        head += "\r\n";
        if (expect && body > 0 && d.size() < head_end + body) {
            SendNow(w.fd, "HTTP/1.1 100 Continue\r\n\r\n");
            w.continued = true;
        }
        w.data = head + d.substr(head_end);
        w.need = head.size() + body;
    }
    if (w.data.size() < w.need) return Read::kMore;
    w.data.resize(w.need);  // anything sent after the request goes unread
    return Read::kComplete;
}

void HttpServer::Answer(Waiting& w, int status, const std::string& reason) {
    const std::string body = reason + "\n";
    SendNow(w.fd, "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
    shutdown(w.fd, SHUT_WR);
    // What the client still sends is read and thrown away for a while: a
    // socket closed with bytes unread resets the connection, and a client
    // still sending then never reads the answer. Bounded in bytes and time,
    // and nothing is kept.
    w.draining = kDrainBytes;
    w.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits_.request_seconds));
}

void HttpServer::Refuse(Waiting& w, int status, const std::string& reason) {
    Answer(w, status, reason);
    close(w.fd);
    w.fd = -1;
}

void HttpServer::Drop(Waiting& w, int status, const std::string& reason) {
    if (w.draining) {
        close(w.fd);
        w.fd = -1;
    } else {
        Refuse(w, status, reason);
    }
}

void HttpServer::Dispatch(Waiting& w) {
    if (active_ >= limits_.threads + limits_.max_queued) return Refuse(w, 503, "server busy; try later");
    ++active_;
    const int fd = w.fd;
    w.fd = -1;
    if (limits_.send_buffer_bytes > 0)
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &limits_.send_buffer_bytes, sizeof limits_.send_buffer_bytes);
    {
        std::lock_guard<std::mutex> l(open_m_);
        open_.insert(fd);
    }
    pool_->enqueue([this, fd, request = std::move(w.data)]() mutable { Serve(fd, std::move(request)); });
}

void HttpServer::Serve(int fd, std::string request) {
    Connection c(fd, std::move(request), Millis(limits_.write_seconds));
    bool closed = false;
    // One request a connection: a connection left open would wait for the
    // next request on a thread.
    process_request(c, true, closed, nullptr);
    shutdown(fd, SHUT_WR);
    {
        std::lock_guard<std::mutex> l(open_m_);
        open_.erase(fd);
        close(fd);
    }
    --active_;
}

}  // namespace panelhost
