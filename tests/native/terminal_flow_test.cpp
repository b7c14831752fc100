// Output flow control against a page that renders slowly, and what sessions leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <thread>

#include "native/terminal_test_support.h"
#include "terminal/output_credit.h"
#include "terminal/utf8_stream.h"

namespace tc {
namespace {
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// ASan keeps up to 256 MiB of freed memory in quarantine, so the resident size says nothing
// about what the program holds on to.
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

long resident_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return 0;
}

// Line i of the flood file: numbered, with Korean in it so that bytes and UTF-16 units differ.
std::string flood_line(std::size_t i) {
    char number[16];
    std::snprintf(number, sizeof number, "%08zu", i);
    return std::string(number) +
           " 흐름 제어 시험 줄입니다 — the quick brown fox jumps over the lazy dog";
}

// A file of about `mib` MiB of flood lines; gives the number of lines.
std::size_t write_flood_file(const fs::path& path, std::size_t mib) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    std::size_t bytes = 0;
    std::size_t lines = 0;
    while (bytes < mib << 20) {
        chunk += flood_line(lines++) + "\n";
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            bytes += chunk.size();
            chunk.clear();
        }
    }
    out << chunk;
    return lines;
}

// A page that draws at a fixed rate, like xterm.js: what arrives waits in its write buffer,
// is drawn at `bytes_per_tick` every 5 ms, and is acknowledged once drawn. Drawing here means
// checking the flood's lines as they come, in order.
class SlowPage : public TerminalEvents {
  public:
    SlowPage(ConnState& conn, std::int64_t id, std::size_t bytes_per_tick)
        : conn_(conn), id_(id), per_tick_(bytes_per_tick), drawer_([this] { draw(); }) {}
    ~SlowPage() override {
        stopping_ = true;
        drawer_.join();
    }

    void output(SessionKey id, std::string_view text, std::size_t) override {
        if (id != test::key(id_)) return;
        std::lock_guard lock(m_);
        buffer_.append(text);
    }
    void password_prompt(SessionKey, std::uint64_t, std::string_view) override {}
    void disconnected(SessionKey, SessionEnd) override {}

    // What has been drawn, for waiting on. A watched line is seen when a drawn line ends with
    // it (the shell may put control sequences in front).
    std::size_t drawn_bytes() const { return drawn_bytes_; }
    void watch_for(const std::string& line) {
        std::lock_guard lock(m_);
        watched_.emplace(line, false);
    }
    bool drew_line(const std::string& line) const {
        std::lock_guard lock(m_);
        auto it = watched_.find(line);
        return it != watched_.end() && it->second;
    }
    std::size_t flood_lines_in_order() const { return next_line_; }
    bool out_of_order() const { return out_of_order_; }
    long peak_resident_kib() const { return peak_kib_; }
    std::size_t bytes_drawn_after(std::size_t mark) const { return drawn_bytes_ - mark; }

    // The flood's lines are checked between the lines "STARTFLOOD" and "ENDFLOOD".
    void expect_flood_after_start_line() {
        checking_ = true;
        watch_for("ENDFLOOD");
    }

  private:
    void draw() {
        while (!stopping_) {
            std::string piece;
            {
                std::lock_guard lock(m_);
                const std::size_t n = std::min(per_tick_, buffer_.size());
                piece = buffer_.substr(0, n);
                buffer_.erase(0, n);
            }
            if (!piece.empty()) {
                // Cut at a character boundary: what is held back is drawn next time.
                std::size_t cut = piece.size();
                while (cut > 0 && (static_cast<unsigned char>(piece[cut - 1]) & 0xC0) == 0x80)
                    --cut;
                if (cut > 0 && static_cast<unsigned char>(piece[cut - 1]) >= 0xC0) --cut;
                if (cut < piece.size()) {
                    std::lock_guard lock(m_);
                    buffer_.insert(0, piece.substr(cut));
                    piece.resize(cut);
                }
                take_lines(piece);
                drawn_bytes_ += piece.size();
                conn_.acknowledge(test::key(id_), utf16_length(piece));
            }
            peak_kib_ = std::max(peak_kib_.load(), resident_kib());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void take_lines(const std::string& piece) {
        partial_ += piece;
        std::size_t start = 0;
        for (auto end = partial_.find("\r\n"); end != std::string::npos;
             end = partial_.find("\r\n", start)) {
            const std::string line = partial_.substr(start, end - start);
            start = end + 2;
            if (in_flood_) {
                if (line == "ENDFLOOD") {
                    in_flood_ = false;
                    checking_ = false;
                } else if (line == flood_line(next_line_)) {
                    ++next_line_;
                } else {
                    out_of_order_ = true;
                }
            } else if (checking_ && line.ends_with("STARTFLOOD")) {
                in_flood_ = true;
            }
            std::lock_guard lock(m_);
            for (auto& [watched, seen] : watched_) seen = seen || line.ends_with(watched);
        }
        partial_.erase(0, start);
    }

    ConnState& conn_;
    const std::int64_t id_;
    const std::size_t per_tick_;
    mutable std::mutex m_;
    std::string buffer_;
    std::map<std::string, bool> watched_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> drawn_bytes_{0};
    std::atomic<long> peak_kib_{0};
    std::atomic<bool> checking_{false};
    std::atomic<bool> out_of_order_{false};
    std::atomic<std::size_t> next_line_{0};
    bool in_flood_ = false;
    std::string partial_;
    std::thread drawer_;
};

// The sink is handed to ConnState before the page exists; it forwards to the page once there.
class Forward : public TerminalEvents {
  public:
    void output(SessionKey id, std::string_view text, std::size_t units) override {
        if (auto* p = page.load()) p->output(id, text, units);
    }
    void password_prompt(SessionKey id, std::uint64_t request, std::string_view prompt) override {
        if (auto* p = page.load()) p->password_prompt(id, request, prompt);
    }
    void disconnected(SessionKey id, SessionEnd end) override {
        if (auto* p = page.load()) p->disconnected(id, end);
    }
    std::atomic<SlowPage*> page{nullptr};
};

class FlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root: local shells run in the isolated home";
        threads_ = test::thread_count();
    }
    // The next test counts threads from a quiet start.
    void TearDown() override {
        // Once disconnected a session reports nothing more, so the page can go.
        for (std::int64_t id : {1, 2}) conn_.disconnect(test::key(id));
        forward_->page = nullptr;
        page_.reset();
        EXPECT_TRUE(test::eventually([&] { return test::thread_count() == threads_; }));
    }
    SlowPage& open_page(std::int64_t id, std::size_t bytes_per_tick) {
        page_ = std::make_unique<SlowPage>(conn_, id, bytes_per_tick);
        forward_->page = page_.get();
        return *page_;
    }

    int threads_ = 0;
    std::shared_ptr<Forward> forward_ = std::make_shared<Forward>();
    ConnState conn_{forward_, test::program()};
    test::TempDir dir_;
    std::unique_ptr<SlowPage> page_;
};

TEST_F(FlowTest, ASlowPageGetsEveryLineInOrderWithBoundedMemory) {
    const std::size_t lines = write_flood_file(dir_.path() / "flood.txt", 200);
    // About 40 MB/s: far slower than a pseudo-terminal prints.
    SlowPage& page = open_page(1, 200 << 10);
    page.expect_flood_after_start_line();
    ASSERT_TRUE(conn_.connect(test::key(1), test::local_settings(), 80, 24).ok());
    const long before_kib = resident_kib();
    ASSERT_TRUE(conn_
                    .write(test::key(1), "stty -echo; printf '%s%s\\n' START FLOOD; cat '" +
                                  (dir_.path() / "flood.txt").string() +
                                  "'; printf '%s%s\\n' END FLOOD\n")
                    .ok());
    // Waits as long as lines keep coming: a sanitizer build takes a while for 200 MiB.
    for (std::size_t drawn = 0; !page.drew_line("ENDFLOOD") && !page.out_of_order();) {
        drawn = page.flood_lines_in_order();
        ASSERT_TRUE(test::eventually([&] {
            return page.flood_lines_in_order() != drawn || page.drew_line("ENDFLOOD") ||
                   page.out_of_order();
        })) << page.flood_lines_in_order()
            << " of " << lines << " lines drawn, then nothing";
    }
    EXPECT_FALSE(page.out_of_order()) << "after line " << page.flood_lines_in_order();
    EXPECT_EQ(page.flood_lines_in_order(), lines);
    if (kMemoryIsMeasurable) {
        // Without flow control the backlog grows by the difference of the two speeds, to well
        // over a hundred MiB here.
        EXPECT_LT(page.peak_resident_kib() - before_kib, 48 << 10);
    }
}

TEST_F(FlowTest, CtrlCStopsAFloodPromptly) {
    write_flood_file(dir_.path() / "flood.txt", 400);
    // About 20 MB/s.
    SlowPage& page = open_page(2, 100 << 10);
    page.watch_for("AFTERINTERRUPT");
    ASSERT_TRUE(conn_.connect(test::key(2), test::local_settings(), 80, 24).ok());
    ASSERT_TRUE(conn_.write(test::key(2), "cat '" + (dir_.path() / "flood.txt").string() + "'\n").ok());
    ASSERT_TRUE(test::eventually([&] { return page.drawn_bytes() > (8u << 20); }));
    const std::size_t at_interrupt = page.drawn_bytes();
    ASSERT_TRUE(conn_.write(test::key(2), "\x03").ok());
    ASSERT_TRUE(conn_.write(test::key(2), "printf '%s%s\\n' AFTER INTERRUPT\n").ok());
    ASSERT_TRUE(test::eventually([&] { return page.drew_line("AFTERINTERRUPT"); }));
    // What was still on its way when Ctrl-C was typed: about the flow-control window, not the
    // rest of the file.
    EXPECT_LT(page.bytes_drawn_after(at_interrupt), 8u << 20);
}

TEST_F(FlowTest, APageThatNeverAcknowledgesIsNotHeld) {
    auto sink = std::make_shared<test::RecordingSink>();
    ConnState conn(sink, test::program());
    ASSERT_TRUE(conn.connect(test::key(3), test::local_settings(), 80, 24).ok());
    auto out = test::run_in_session(conn, *sink, 3, "head -c 8388608 /dev/zero | tr '\\0' x; echo");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), (8u << 20) + 2);
    conn.disconnect(test::key(3));
}

// The page acknowledged once and then stopped, so output is held; meanwhile a long paste fills
// the terminal's input, which nothing reads until the program printing has finished. The paste
// must go in all the same: while it waits, output is read regardless of the page, so the
// program's flood ends and it reads the paste. Once the page catches up, the whole flood is there.
TEST_F(FlowTest, AWriteWhileOutputIsHeldDoesNotDeadlock) {
    auto sink = std::make_shared<test::RecordingSink>();
    ConnState conn(sink, test::program());
    ASSERT_TRUE(conn.connect(test::key(4), test::local_settings(), 80, 24).ok());
    conn.acknowledge(test::key(4), 0);
    // Raw mode: a full input queue holds the writer back instead of dropping what it types.
    const std::uint64_t flood = 3 * OutputCredit::kHigh;
    ASSERT_TRUE(conn.write(test::key(4), "stty raw -echo; head -c " + std::to_string(flood) +
                                  " /dev/zero | tr '\\0' x; cat > /dev/null\n")
                    .ok());
    ASSERT_TRUE(test::eventually([&] { return sink->text(4).size() > OutputCredit::kHigh; }));
    const int threads = test::thread_count();
    const std::string paste(1 << 20, 'y');
    ASSERT_TRUE(conn.write(test::key(4), paste).ok());
    // The paste went in whole (its writer's thread is done), so the flood before it ended.
    EXPECT_TRUE(test::eventually([&] { return test::thread_count() == threads; }));
    std::size_t acknowledged = 0;
    EXPECT_TRUE(test::eventually([&] {
        const std::string text = sink->text(4);
        conn.acknowledge(test::key(4), text.size() - acknowledged);
        acknowledged = text.size();
        return std::count(text.begin(), text.end(), 'x') >= static_cast<std::ptrdiff_t>(flood);
    }));
    conn.disconnect(test::key(4));
}

// A 20 MiB paste into a program that never reads: the write returns at once with the paste
// waiting, another terminal keeps answering, more than the queue holds is refused whole with a
// reason, and closing the terminal ends its writer.
TEST_F(FlowTest, APasteIntoAProgramThatDoesNotReadNeverHoldsTheCaller) {
    auto sink = std::make_shared<test::RecordingSink>();
    ConnState conn(sink, test::program());
    const int baseline_threads = test::thread_count();
    ASSERT_TRUE(conn.connect(test::key(5), test::local_settings(), 80, 24).ok());
    ASSERT_TRUE(conn.connect(test::key(6), test::local_settings(), 80, 24).ok());
    // Not canonical: a full input queue holds the writer back instead of dropping what it types.
    ASSERT_TRUE(test::run_in_session(conn, *sink, 5, "stty -icanon -echo"));
    ASSERT_TRUE(conn.write(test::key(5), "sleep 600\n").ok());
    ASSERT_TRUE(conn.write(test::key(5), std::string(20u << 20, 'p')).ok());
    EXPECT_EQ(test::run_in_session(conn, *sink, 6, "echo $((6*7))"), "42\r\n");
    auto refused = conn.write(test::key(5), std::string(PtyWriter::kMaxWaitingBytes, 'q'));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "입력이 너무 큽니다: 터미널이 아직 읽지 않은 입력과 합쳐 32 MiB를 넘습니다. "
              "붙여넣지 않았습니다.");
    conn.disconnect(test::key(5));
    conn.disconnect(test::key(6));
    EXPECT_TRUE(test::eventually([&] { return test::thread_count() == baseline_threads; }))
        << test::thread_count() << " threads, " << baseline_threads << " before";
}

TEST_F(FlowTest, FiftySessionsLeaveNothingBehind) {
    auto sink = std::make_shared<test::RecordingSink>();
    ConnState conn(sink, test::program());
    const int baseline_threads = test::thread_count();
    // One session first: the first start loads what the process keeps for good.
    ASSERT_TRUE(conn.connect(test::key(1000), test::local_settings(), 80, 24).ok());
    ASSERT_TRUE(test::run_in_session(conn, *sink, 1000, "true"));
    conn.disconnect(test::key(1000));
    ASSERT_TRUE(test::eventually([&] { return test::thread_count() == baseline_threads; }));
    const int baseline_fds = test::open_fd_count();

    for (int id = 0; id < 50; ++id) {
        ASSERT_TRUE(conn.connect(test::key(id), test::local_settings(), 80, 24).ok()) << id;
        ASSERT_TRUE(test::run_in_session(conn, *sink, id, "true")) << id;
        if (id % 2 == 0) {
            // The shell ends by itself; the page closes the tab afterwards.
            ASSERT_TRUE(conn.write(test::key(id), "exit\n").ok());
            ASSERT_TRUE(sink->wait_for_disconnect(id)) << id;
        }
        conn.disconnect(test::key(id));
    }
    EXPECT_TRUE(test::eventually([&] { return test::thread_count() == baseline_threads; }))
        << test::thread_count() << " threads, " << baseline_threads << " before";
    EXPECT_TRUE(test::eventually([&] { return test::open_fd_count() == baseline_fds; }))
        << test::open_fd_count() << " descriptors, " << baseline_fds << " before";
    EXPECT_TRUE(test::eventually([] { return test::zombie_children() == 0; }))
        << test::zombie_children() << " zombies";
    for (int id = 0; id < 50; ++id) EXPECT_EQ(sink->disconnects(id), id % 2 == 0 ? 1 : 0) << id;
}

}  // namespace
}  // namespace tc
