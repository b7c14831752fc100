// The terminal output path: a local session running `cat` of a 256 MiB text file, its
// "pty-output" reports received by an in-process sink, beside a plain read loop of the same
// `cat` in a pseudo-terminal, in the same run. Also the session with a sink that acknowledges
// everything at once, to show what the flow-control bookkeeping costs.
//
//   build/bench/pty_output_bench [MiB] [runs]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terminal/conn_state.h"
#include "terminal/pty.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
    double mb_per_s;
    double events_per_s;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

fs::path make_text_file(const fs::path& dir, std::size_t mib) {
    const fs::path path = dir / "text.txt";
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    std::size_t written = 0;
    for (std::size_t i = 0; written < mib << 20; ++i) {
        chunk +=
            std::to_string(i) +
            " 2026-12-15 12:00:00 INFO  request served in 3 ms — 요청 처리 완료 /api/v1/items\n";
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            written += chunk.size();
            chunk.clear();
        }
    }
    out << chunk;
    return path;
}

// `cat` in a pseudo-terminal read 4096 bytes at a time until the terminal side closes.
Figures plain_loop(const fs::path& file) {
    auto pty = tc::PtyMaster::open(80, 24);
    if (!pty) {
        std::fprintf(stderr, "%s\n", pty.error().message().c_str());
        std::exit(1);
    }
    const auto start = Clock::now();
    auto child = (*pty)->spawn({"cat", {file.string()}, {}});
    if (!child) {
        std::fprintf(stderr, "%s\n", child.error().message().c_str());
        std::exit(1);
    }
    // Blocking reads: the plainest loop there is.
    const int fd = (*pty)->fd();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t bytes = 0;
    std::size_t reads = 0;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        bytes += static_cast<std::size_t>(n);
        ++reads;
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    (*child)->wait();
    return {bytes / s / 1e6, reads / s};
}

// Counts what arrives; optionally acknowledges it at once, as a page that keeps up would.
class CountingSink : public tc::TerminalEvents {
  public:
    void output(tc::SessionKey, std::string_view text, std::size_t units) override {
        bytes_ += text.size();
        ++events_;
        last_ = Clock::now();
        if (conn_) units_ += units;
    }
    void password_prompt(tc::SessionKey, std::uint64_t, std::string_view) override {}
    void disconnected(tc::SessionKey, tc::SessionEnd) override {
        std::lock_guard lock(m_);
        ended_ = true;
        cv_.notify_all();
    }
    void wait_for_end() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return ended_; });
    }
    void reset(tc::ConnState* acknowledging) {
        bytes_ = events_ = units_ = 0;
        ended_ = false;
        conn_ = acknowledging;
    }
    std::size_t bytes() const { return bytes_; }
    std::size_t events() const { return events_; }
    Clock::time_point last() const { return last_; }
    std::atomic<std::size_t> units_{0};

  private:
    std::atomic<std::size_t> bytes_{0};
    std::atomic<std::size_t> events_{0};
    Clock::time_point last_;
    std::mutex m_;
    std::condition_variable cv_;
    bool ended_ = false;
    tc::ConnState* conn_ = nullptr;
};

Figures session(const fs::path& file, bool acknowledge) {
    auto sink = std::make_shared<CountingSink>();
    // Local shells only: no password helper.
    tc::ConnState conn(sink, "");
    tc::ConnectionSettings local;
    local.host = "localhost";
    local.user = "me";
    local.auth_type = "password";
    if (!conn.connect(tc::SessionKey{0, 1}, local, 80, 24).ok()) std::exit(1);
    // Let the shell start and print its prompt before the clock starts.
    usleep(300 * 1000);
    sink->reset(acknowledge ? &conn : nullptr);
    std::atomic<bool> done{false};
    std::thread acker;
    if (acknowledge) {
        conn.acknowledge(tc::SessionKey{0, 1}, 0);
        acker = std::thread([&] {
            while (!done) {
                conn.acknowledge(tc::SessionKey{0, 1}, sink->units_.exchange(0));
                usleep(1000);
            }
        });
    }
    const auto start = Clock::now();
    if (!conn.write(tc::SessionKey{0, 1}, "stty -echo; exec cat '" + file.string() + "'\n").ok()) std::exit(1);
    sink->wait_for_end();
    // The exit watcher may report the end before the reader has read the last of it.
    usleep(200 * 1000);
    done = true;
    if (acker.joinable()) acker.join();
    const double s = std::chrono::duration<double>(sink->last() - start).count();
    conn.disconnect(tc::SessionKey{0, 1});
    return {sink->bytes() / s / 1e6, sink->events() / s};
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string pattern = (fs::temp_directory_path() / "tc-bench-pty-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    // The session's shell starts in HOME; keep its history out of the real home folder.
    setenv("HOME", dir.c_str(), 1);
    const fs::path file = make_text_file(dir, mib);

    std::vector<double> plain_mb, plain_reads, ses_mb, ses_ev, ack_mb, ack_ev;
    for (int i = 0; i < runs; ++i) {
        auto p = plain_loop(file);
        auto s = session(file, false);
        auto a = session(file, true);
        plain_mb.push_back(p.mb_per_s);
        plain_reads.push_back(p.events_per_s);
        ses_mb.push_back(s.mb_per_s);
        ses_ev.push_back(s.events_per_s);
        ack_mb.push_back(a.mb_per_s);
        ack_ev.push_back(a.events_per_s);
    }
    std::printf("cat of %zu MiB of text in a pseudo-terminal, median of %d runs\n", mib, runs);
    std::printf("  plain read loop (reference)        %7.1f MB/s  %8.0f reads/s\n",
                median(plain_mb), median(plain_reads));
    std::printf(
        "  session -> sink                    %7.1f MB/s  %8.0f events/s  %.2f of the reference\n",
        median(ses_mb), median(ses_ev), median(ses_mb) / median(plain_mb));
    std::printf(
        "  session -> acknowledging sink      %7.1f MB/s  %8.0f events/s  %.2f of the reference\n",
        median(ack_mb), median(ack_ev), median(ack_mb) / median(plain_mb));
    fs::remove_all(dir);
    return 0;
}
