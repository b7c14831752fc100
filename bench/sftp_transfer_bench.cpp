// SFTP throughput: upload and download of one file through the queued transfer commands (from
// the call to the finished event), beside OpenSSH's own `sftp` client (batch put/get) against the
// same server in the same run. A download of ours ends with an fsync (a replaced file must be
// whole on the disk before it takes the old one's place), which OpenSSH's `get` leaves out, so
// its downloads are also measured as `get -f` (flushed to the disk after the transfer), the same
// work as ours. Three settings: plain loopback; through a proxy that delays
// every byte by 12.5 ms each way (a 25 ms round trip, like a server in another city); and
// through a jump host (the same sshd, reached through itself), beside `sftp -J`, written out as
// the ProxyCommand that -J stands for so that the jump's client gets the test key too.
//
//   build/bench/sftp_transfer_bench [MiB=512] [runs=1] [only=loopback|jump|delay]
//
// Needs root (the test sshd of tests/support). Figures are MB/s (10^6 bytes per second); each
// line gives the median of the runs and their spread. OpenSSH's figures leave out the client's
// start and login, measured in the same run with an empty batch.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "delay_proxy.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_state.h"
#include "support/sshd_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "sftp_transfer_bench: %s\n", why.c_str());
    std::exit(1);
}

// Waits for the finished events of the queued transfers.
class Finished {
  public:
    tc::SftpEventSink sink() {
        return [this](tc::PageId, std::string_view name, const tc::json& payload) {
            if (!name.ends_with("-finished")) return;
            std::lock_guard lock(m_);
            if (payload["ok"] != true) die("transfer failed: " + payload.dump());
            ++count_;
            cv_.notify_all();
        };
    }
    void wait_for(int count) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return count_ >= count; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

struct Rates {
    std::vector<double> up;
    std::vector<double> down;
    std::vector<double> down_flushed;
};

// Writes out what earlier transfers left in the page cache, so that no transfer pays for the
// writing of the one before.
Clock::time_point start_clean() {
    ::sync();
    return Clock::now();
}

double mb_per_s(std::uint64_t bytes, Clock::duration took) {
    return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(took).count();
}

void run_openssh(const tc::test::SshdFixture& sshd, std::uint16_t port, bool jump,
                 const fs::path& dir, const std::string& batch_line) {
    const fs::path batch = dir / "batch";
    std::ofstream(batch) << batch_line << "\n";
    const std::string options = " -i '" + sshd.key_path() +
                                "' -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                                " -o BatchMode=yes -o LogLevel=ERROR ";
    const std::string via = jump
                                ? "-o 'ProxyCommand=ssh -F /dev/null" + options + "-W [%h]:%p -p " +
                                      std::to_string(port) + " " + sshd.user() + "@127.0.0.1' "
                                : "";
    const std::string cmd = "sftp -q -F /dev/null -b '" + batch.string() + "' -P " +
                            std::to_string(port) + options + via + sshd.user() +
                            "@127.0.0.1 > /dev/null";
    const int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("sftp failed: " + cmd);
}

void measure(const char* setting, const tc::test::SshdFixture& sshd, std::uint16_t port, bool jump,
             const fs::path& dir, const fs::path& source, std::uint64_t size, int runs) {
    Finished finished;
    tc::SftpState sftp(finished.sink(), TC_PROGRAM);
    tc::TransferCancels cancels;
    tc::ConnectionSettings login;
    login.host = "127.0.0.1";
    login.port = port;
    login.user = sshd.user();
    login.auth_type = "password";
    login.password = sshd.password();
    if (jump) {
        login.tunnel_enabled = true;
        login.tunnel_host = "127.0.0.1";
        login.tunnel_port = port;
        login.tunnel_user = sshd.user();
        login.tunnel_auth_type = "password";
        login.tunnel_password = sshd.password();
    }
    if (auto c = sftp.connect(tc::SessionKey{0, 1}, login); !c) die(c.error().message());

    Rates ours, openssh;
    int done = 0;
    const std::string remote = (sshd.home() / "bench.bin").string();
    const std::string back = (dir / "back.bin").string();
    // The transfer connection opens with the first transfer and stays while transfers follow
    // (as in a batch); OpenSSH's login is taken off its figures below, so ours is made before
    // the clock starts, by a transfer of one byte.
    const fs::path warm = dir / "warm.bin";
    std::ofstream(warm) << "w";
    if (!tc::sftp_upload_file_async(sftp, cancels, tc::SessionKey{0, 1}, 99, warm.string(),
                                    (sshd.home() / "warm.bin").string()))
        die("queue");
    finished.wait_for(++done);
    for (int r = 0; r < runs; ++r) {
        auto start = start_clean();
        if (!tc::sftp_upload_file_async(sftp, cancels, tc::SessionKey{0, 1}, 1, source.string(),
                                        remote))
            die("queue");
        finished.wait_for(++done);
        ours.up.push_back(mb_per_s(size, Clock::now() - start));

        start = start_clean();
        if (!tc::sftp_download_to_async(sftp, cancels, tc::SessionKey{0, 1}, 2, remote, back))
            die("queue");
        finished.wait_for(++done);
        ours.down.push_back(mb_per_s(size, Clock::now() - start));
        if (fs::file_size(back) != size) die("short download");

        // The client's start and login are not part of the transfer (ours reuses its
        // connection): a run with nothing to transfer measures them, and they are taken off.
        start = start_clean();
        run_openssh(sshd, port, jump, dir, "pwd");
        const auto login_cost = Clock::now() - start;

        start = start_clean();
        run_openssh(sshd, port, jump, dir, "put '" + source.string() + "' '" + remote + "'");
        openssh.up.push_back(mb_per_s(size, Clock::now() - start - login_cost));

        start = start_clean();
        run_openssh(sshd, port, jump, dir, "get '" + remote + "' '" + back + "'");
        openssh.down.push_back(mb_per_s(size, Clock::now() - start - login_cost));

        start = start_clean();
        run_openssh(sshd, port, jump, dir, "get -f '" + remote + "' '" + back + "'");
        openssh.down_flushed.push_back(mb_per_s(size, Clock::now() - start - login_cost));
    }

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto span = [](const std::vector<double>& v) {
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        char out[64];
        std::snprintf(out, sizeof out, "%.0f-%.0f", *lo, *hi);
        return std::string(out);
    };
    const double up = median(ours.up), down = median(ours.down);
    const double ref_up = median(openssh.up), ref_down = median(openssh.down);
    std::printf(
        "%-22s upload   tidecrest %7.1f MB/s (%s)  OpenSSH sftp %7.1f MB/s (%s)  ratio %.2f\n",
        setting, up, span(ours.up).c_str(), ref_up, span(openssh.up).c_str(), up / ref_up);
    std::printf(
        "%-22s download tidecrest %7.1f MB/s (%s)  OpenSSH sftp %7.1f MB/s (%s)  ratio %.2f\n",
        setting, down, span(ours.down).c_str(), ref_down, span(openssh.down).c_str(),
        down / ref_down);
    const double ref_flushed = median(openssh.down_flushed);
    std::printf(
        "%-22s download tidecrest %7.1f MB/s (%s)  sftp get -f  %7.1f MB/s (%s)  ratio %.2f\n",
        setting, down, span(ours.down).c_str(), ref_flushed, span(openssh.down_flushed).c_str(),
        down / ref_flushed);
    std::fflush(stdout);
    sftp.disconnect(tc::SessionKey{0, 1});
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::uint64_t size = mib << 20;

    auto sshd = tc::test::SshdFixture::start();
    if (!sshd) die(sshd.error().message());
    char pattern[] = "/tmp/tc-sftp-bench-XXXXXX";
    if (!mkdtemp(pattern)) die("mkdtemp");
    const fs::path dir = pattern;
    // libssh2 records the server in the known-hosts file below HOME: not the real one.
    setenv("HOME", dir.c_str(), 1);

    const fs::path source = dir / "source.bin";
    {
        std::ofstream out(source, std::ios::binary);
        std::vector<char> block(1 << 20);
        std::uint32_t x = 2463534242u;
        for (std::uint64_t i = 0; i < mib; ++i) {
            for (auto& c : block) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = static_cast<char>(x);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    std::printf("%llu MiB, %d run(s) per figure\n", static_cast<unsigned long long>(mib), runs);

    const std::string only = argc > 3 ? argv[3] : "";
    const auto wanted = [&](const char* name) { return only.empty() || only == name; };
    if (wanted("loopback"))
        measure("loopback", **sshd, (*sshd)->port(), false, dir, source, size, runs);
    if (wanted("jump"))
        measure("jump host", **sshd, (*sshd)->port(), true, dir, source, size, runs);
    if (wanted("delay")) {
        auto proxy = bench::DelayProxy::start((*sshd)->port(), std::chrono::microseconds(12500));
        if (!proxy) die("no proxy");
        measure("25 ms round trip", **sshd, proxy->port(), false, dir, source, size, runs);
    }

    fs::remove_all(dir);
    return 0;
}
