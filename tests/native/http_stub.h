// A tiny HTTP server on 127.0.0.1 for tests of the update check: it answers every request with
// one fixed response, or, when silent, accepts connections and never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"

namespace tc::test {

// One thread serves one connection at a time. The port is bound before the constructor returns, so
// url() can be used at once, and a client may connect before the thread first polls.
class HttpStub {
  public:
    struct Silent {};

    explicit HttpStub(std::string response) : response_(std::move(response)) { start(); }
    explicit HttpStub(Silent) : silent_(true) { start(); }
    // The flag is set before the join because serve() looks at it between connections; an idle
    // server notices within about 50 ms.
    ~HttpStub() {
        stop_ = true;
        thread_.join();
    }
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    std::string url(const std::string& path = "/version.json") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Counts accepted connections, in silent mode too, and counts them before anything is read
    // from them.
    int requests() const { return requests_; }

    // Content-Length is taken from the body's size in bytes. Each extra header must bring its own
    // CR LF, as in "X-A: 1\r\n", because the blank line that ends the headers follows directly.
    static std::string response(int status, const std::string& type, const std::string& body,
                                const std::string& extra_headers = "") {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
               extra_headers + "\r\n" + body;
    }

  private:
    void start() {
        listener_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Port zero lets the kernel choose, and getsockname fetches the choice. A failure throws
        // before the thread exists, so there is nothing to join.
        if (!listener_ || bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener_.get(), 16) != 0 ||
            getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    void serve() {
        std::vector<UniqueFd> held;  // silent mode keeps its connections open, unanswered
        while (!stop_) {
            pollfd p{listener_.get(), POLLIN, 0};
            // The short timeout brings the loop back to its stop_ check even when no client comes.
            if (poll(&p, 1, 50) <= 0) continue;
            UniqueFd conn(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!conn) continue;
            ++requests_;
            if (silent_) {
                // Without this move conn would close at the end of the iteration, and the client
                // would see a closed connection instead of silence.
                held.push_back(std::move(conn));
                continue;
            }
            std::string request;
            char buf[4096];
            // Reads up to the blank line that ends the headers, which may arrive in several
            // pieces. If the client stops sending earlier, the response is sent all the same.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(conn.get(), buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            const char* p_out = response_.data();
            for (size_t left = response_.size(); left > 0;) {
                // send may take just part of the data, so the loop goes on from there.
                // MSG_NOSIGNAL turns a client that has left into an error instead of a SIGPIPE
                // that would end the test program.
                const ssize_t n = send(conn.get(), p_out, left, MSG_NOSIGNAL);
                if (n <= 0) break;
                p_out += n;
                left -= static_cast<size_t>(n);
            }
        }
    }

    std::string response_;
    bool silent_ = false;
    UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace tc::test
