// Keystroke echo: write_to_server of one character to the "pty-output" report carrying its echo,
// in a local session, over 1,000 keystrokes; beside the same echo read straight from a
// pseudo-terminal in the same run.
//
//   build/bench/keystroke_echo_bench [keystrokes]
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "terminal/conn_state.h"
#include "terminal/pty.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The terminal echoes each character at once and the program swallows its input.
constexpr char kEchoingProgram[] = "stty -icanon echo; exec cat > /dev/null";

struct Spread {
    double median_us;
    double p99_us;
};

// Sorts its own copy. With 1,000 values the median is element 500 and the 99th percentile element
// 990. `v` must hold at least one value.
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// The reference figure: the same echoing program, written to and read from the pseudo-terminal
// directly, with no ConnState in between.
Spread plain(int keystrokes) {
    auto pty = tc::PtyMaster::open(80, 24);
    if (!pty) std::exit(1);
    auto child = (*pty)->spawn({"/bin/sh", {"-c", kEchoingProgram}, {}});
    if (!child) std::exit(1);
    // Gives stty time to take effect. The loop below then discards whatever was printed at the
    // start; the descriptor is non-blocking, so read() fails once nothing is left instead of
    // waiting.
    usleep(300 * 1000);
    char buf[4096];
    while (read((*pty)->fd(), buf, sizeof buf) > 0) {
    }
    std::vector<double> us;
    pollfd p{(*pty)->fd(), POLLIN, 0};
    for (int i = 0; i < keystrokes; ++i) {
        const auto start = Clock::now();
        if (write((*pty)->fd(), "x", 1) != 1) std::exit(1);
        for (bool echoed = false; !echoed;) {
            // Sleeps until there is output, since the non-blocking read would otherwise spin. The
            // next key is sent only after this echo, so one echo at most is outstanding.
            poll(&p, 1, -1);
            const ssize_t n = read((*pty)->fd(), buf, sizeof buf);
            echoed = n > 0 && std::find(buf, buf + n, 'x') != buf + n;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    (*child)->hang_up();
    (*child)->wait();
    return spread(us);
}

// Counts echoed characters as they are reported and lets the measuring thread sleep until a given
// total. The lock covers the count because output() may run on another thread than wait_for().
class EchoSink : public tc::TerminalEvents {
  public:
    void output(tc::SessionKey, std::string_view text, std::size_t) override {
        std::lock_guard lock(m_);
        // Counts characters and not reports, so the result does not depend on how the output is
        // cut into pieces.
        echoes_ += std::count(text.begin(), text.end(), 'x');
        cv_.notify_all();
    }
    void password_prompt(tc::SessionKey, std::uint64_t, std::string_view) override {}
    void disconnected(tc::SessionKey, tc::SessionEnd) override {}
    // `echoes` is a total since the sink was made, not a number of new ones.
    void wait_for(std::size_t echoes) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return echoes_ >= echoes; });
    }
    std::size_t echoes() {
        std::lock_guard lock(m_);
        return echoes_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t echoes_ = 0;
};

// Times the same echo through ConnState: opens a local session, types the echoing program into its
// shell, then sends one key at a time and waits for the sink to see it.
Spread session(int keystrokes) {
    auto sink = std::make_shared<EchoSink>();
    // Local shells only: no password helper.
    tc::ConnState conn(sink, "");
    tc::ConnectionSettings local;
    local.host = "localhost";
    local.user = "me";
    local.auth_type = "password";
    if (!conn.connect(tc::SessionKey{0, 1}, local, 80, 24).ok()) std::exit(1);
    // `exec` replaces the shell, so from then on the terminal alone echoes, as in plain().
    if (!conn.write(tc::SessionKey{0, 1}, std::string(kEchoingProgram) + "\n").ok()) std::exit(1);
    usleep(500 * 1000);
    // The command line just typed has an x of its own, in "exec", and its echo was counted too.
    // Taking the count after the pause keeps it out of the measurement: if `before` is 2, the
    // first key waits for a total of 3.
    const std::size_t before = sink->echoes();
    std::vector<double> us;
    for (int i = 1; i <= keystrokes; ++i) {
        const auto start = Clock::now();
        if (!conn.write(tc::SessionKey{0, 1}, "x").ok()) std::exit(1);
        sink->wait_for(before + i);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    conn.disconnect(tc::SessionKey{0, 1});
    return spread(us);
}

}  // namespace

int main(int argc, char** argv) {
    const int keystrokes = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::string pattern = (fs::temp_directory_path() / "tc-bench-echo-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    // The session's shell starts in HOME; keep its history out of the real home folder.
    setenv("HOME", pattern.c_str(), 1);
    // The two measurements run one after the other, so they do not compete for the processor.
    const Spread p = plain(keystrokes);
    const Spread s = session(keystrokes);
    std::printf("keystroke to echo, %d keystrokes       median     p99\n", keystrokes);
    std::printf("  plain pseudo-terminal (reference)  %7.1f us %7.1f us\n", p.median_us, p.p99_us);
    std::printf("  write_to_server -> pty-output      %7.1f us %7.1f us\n", s.median_us, s.p99_us);
    fs::remove_all(pattern);
    return 0;
}
