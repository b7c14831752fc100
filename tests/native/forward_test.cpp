// Port forwards with the real OpenSSH client against the real sshd fixture, logged in with the
// password through the password helper, as the program runs them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <thread>

#include "common/unique_fd.h"
#include "forwards/forward_command_line.h"
#include "forwards/forward_runner.h"
#include "native/ssh_test_support.h"
#include "support/sshd_fixture.h"

namespace tc {
namespace {
using test::SshdFixture;

// Collects what the runner reports so that tests can wait for it. A status can arrive while the
// test thread is blocked in wait_for, so one mutex guards both containers, and readers get copies
// instead of references into them.
class RecordingForwards : public ForwardEvents {
  public:
    void state(std::int64_t forward, const ForwardStatus& status) override {
        std::lock_guard lock(m_);
        seen_[forward].push_back(status);
        cv_.notify_all();
    }
    // Keeps the text alone and wakes nobody: cv_ is for states. A test that expects a prompt has
    // to poll prompts(), as FailuresSayWhy does through test::eventually.
    void password_prompt(SessionKey, std::uint64_t, std::string_view prompt) override {
        std::lock_guard lock(m_);
        prompts_.emplace_back(prompt);
    }

    // Waits until the forward's latest state is `state` and gives it.
    std::optional<ForwardStatus> wait_for(std::int64_t forward, const std::string& state) {
        std::unique_lock lock(m_);
        // The predicate is tested before the first sleep, so a state reached before the call
        // counts. Only the newest status is compared: a forward that has already gone from
        // "running" to "failed" does not satisfy a wait for "running", which then gives nullopt
        // after kPatience.
        const bool reached = cv_.wait_for(lock, test::kPatience, [&] {
            auto it = seen_.find(forward);
            return it != seen_.end() && it->second.back().state == state;
        });
        if (!reached) return std::nullopt;
        // The lock is held again once the wait returns, so this is the very status that satisfied
        // the predicate.
        return seen_[forward].back();
    }
    // The forward's states in order of arrival, as text: a status without a reason gives
    // "starting", one with a reason gives "failed: " and the reason.
    std::vector<std::string> history(std::int64_t forward) {
        std::lock_guard lock(m_);
        std::vector<std::string> out;
        for (const auto& s : seen_[forward])
            out.push_back(s.state + (s.reason.empty() ? "" : ": " + s.reason));
        return out;
    }
    std::vector<std::string> prompts() {
        std::lock_guard lock(m_);
        return prompts_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::int64_t, std::vector<ForwardStatus>> seen_;
    std::vector<std::string> prompts_;
};

UniqueFd connect_to(std::uint16_t port) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
    // A read that gets no data for ten seconds fails, so read_some comes back with what it has and
    // the test can report it instead of hanging.
    const timeval patience{10, 0};
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return fd;
}

// A listening socket on 127.0.0.1 and its port.
std::pair<UniqueFd, std::uint16_t> listen_on_loopback() {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is still zero from the initialiser, so the kernel picks a free one. getsockname
    // then writes the chosen port back into addr, from which the return statement takes it.
    bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd.get(), 4);
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    return {std::move(fd), ntohs(addr.sin_port)};
}

// Reads until at least this many bytes have come, or until end of stream, an error or the receive
// timeout. The result can be shorter for those reasons, and longer because each read takes up to
// 512 bytes: asking for 8 bytes of a banner can return the whole line.
std::string read_some(int fd, std::size_t at_least) {
    std::string got;
    char buf[512];
    while (got.size() < at_least) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// A partial write counts as failure and is not continued; the messages sent here are short enough
// for one write.
bool send_bytes(int fd, const std::string& bytes) {
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

class ForwardTest : public ::testing::Test {
  protected:
    // One server serves the whole suite. Assertions about it are left to SetUp: here a failed
    // start is only recorded, and a null start_error_ means that no start has failed.
    static void SetUpTestSuite() {
        if (!SshdFixture::unavailable_reason().empty()) return;
        auto started = SshdFixture::start();
        if (!started) {
            start_error_ = new std::string(started.error().message());
            return;
        }
        // Ownership passes to the static pointer, which TearDownTestSuite deletes.
        sshd_ = std::move(*started).release();
    }
    static void TearDownTestSuite() {
        delete sshd_;
        sshd_ = nullptr;
    }
    void SetUp() override {
        // The skip comes first because without a usable sshd nothing was started and start_error_
        // is null, so the assertion below would let the test go on with a null sshd_.
        if (auto why = SshdFixture::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(start_error_, nullptr) << *start_error_;
        home_ = std::make_unique<test::ScopedHome>(test::isolated_home());
    }
    void TearDown() override {
        if (HasFailure()) {
            // The tests number their forwards 1 to 3; an id that a test did not use has an empty
            // history and prints nothing.
            for (std::int64_t id = 1; id <= 3; ++id) {
                for (const auto& s : events_->history(id))
                    std::cerr << "forward " << id << ": " << s << "\n";
            }
            if (sshd_) std::cerr << "sshd log:\n" << sshd_->log();
        }
    }

    ConnectionSettings login() const { return test::password_login(*sshd_); }
    // Builds a forward named after its kind. Without a target port the target host stays unset
    // too, which is the form a dynamic forward needs; with one, the target is on loopback.
    static Forward forward(std::int64_t id, const std::string& kind, std::uint16_t listen_port,
                           std::optional<std::uint16_t> target_port = std::nullopt) {
        Forward f;
        f.id = id;
        f.name = kind;
        f.kind = kind;
        f.listen_port = listen_port;
        if (target_port) {
            f.target_host = "127.0.0.1";
            f.target_port = target_port;
        }
        return f;
    }

    static inline SshdFixture* sshd_ = nullptr;
    static inline std::string* start_error_ = nullptr;
    std::unique_ptr<test::ScopedHome> home_;
    // Declared before runner_ because members are initialised in this order and the runner is
    // given this pointer. Destruction runs the other way, so the runner goes first.
    std::shared_ptr<RecordingForwards> events_ = std::make_shared<RecordingForwards>();
    ForwardRunner runner_{events_, TC_PROGRAM};
};

// A local forward to the server's own SSH port: what comes through the listener is sshd's
// banner. Stopping it closes the listener.
TEST_F(ForwardTest, LocalForwardReachesTheServersBannerUntilStopped) {
    const std::uint16_t port = test::unused_port();
    ASSERT_TRUE(runner_.start({1, 1}, forward(1, "local", port, sshd_->port()), login()));
    ASSERT_TRUE(events_->wait_for(1, "running"));
    // wait_for sees just the latest state, so the first one is checked in the history.
    EXPECT_EQ(events_->history(1).front(), "starting");
    {
        // The inner block closes this connection before the forward is stopped. Eight bytes are
        // the length of "SSH-2.0-".
        UniqueFd through = connect_to(port);
        ASSERT_TRUE(through);
        EXPECT_TRUE(read_some(through.get(), 8).starts_with("SSH-2.0-"));
    }
    EXPECT_TRUE(events_->prompts().empty()) << "the stored password answered";

    runner_.stop(1);
    ASSERT_TRUE(events_->wait_for(1, "stopped"));
    // Polled, not tried once: the test allows the port some time to start refusing connections.
    EXPECT_TRUE(test::eventually([&] { return !connect_to(port); })) << "the listener is closed";
    EXPECT_EQ(runner_.states().at(1).state, "stopped");
}

// A SOCKS5 handshake of our own through a dynamic forward to a small HTTP server on loopback.
TEST_F(ForwardTest, DynamicForwardCarriesSocksToALoopbackServer) {
    auto [http, http_port] = listen_on_loopback();
    // The thread gets the bare descriptor number while http keeps ownership, so http has to stay
    // open until the join at the end.
    std::thread server([fd = http.get()] {
        UniqueFd client(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) return;
        // Four bytes, "GET ", are enough to know that the request has come through the tunnel. The
        // reply's length of 11 is that of "hello-socks", and client closes when the thread
        // function returns.
        read_some(client.get(), 4);
        send_bytes(client.get(), "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nhello-socks");
    });

    const std::uint16_t port = test::unused_port();
    ASSERT_TRUE(runner_.start({1, 2}, forward(2, "dynamic", port), login()));
    ASSERT_TRUE(events_->wait_for(2, "running"));
    UniqueFd socks = connect_to(port);
    ASSERT_TRUE(socks);
    // The SOCKS5 greeting: version 5, one method offered, method 0 for no authentication. The
    // explicit length is needed because the zero byte would otherwise end the string.
    ASSERT_TRUE(send_bytes(socks.get(), std::string("\x05\x01\x00", 3)));
    EXPECT_EQ(read_some(socks.get(), 2), std::string("\x05\x00", 2)) << "no authentication";
    // Version 5, command 1 (connect), a reserved zero, address type 1 (IPv4), then 127.0.0.1. The
    // port follows with its high byte first: 8080 would be sent as 0x1f 0x90.
    std::string request("\x05\x01\x00\x01\x7f\x00\x00\x01", 8);
    request.push_back(static_cast<char>(http_port >> 8));
    request.push_back(static_cast<char>(http_port & 0xff));
    ASSERT_TRUE(send_bytes(socks.get(), request));
    // For an IPv4 address the reply has ten bytes: four of header, four of address and two of
    // port. The second byte is the result, zero for success.
    const std::string reply = read_some(socks.get(), 10);
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(reply[1], 0) << "the connection is granted";
    ASSERT_TRUE(send_bytes(socks.get(), "GET / HTTP/1.0\r\n\r\n"));
    std::string page = reply.substr(10) + read_some(socks.get(), 1 << 16);
    EXPECT_NE(page.find("hello-socks"), std::string::npos) << page;
    server.join();
}

// A remote forward is running only once the server has granted it; a port the server cannot
// listen on fails with the server's refusal.
TEST_F(ForwardTest, RemoteForwardRunsOnlyOnceTheServerGrantsIt) {
    const std::uint16_t port = test::unused_port();
    // Here the listening port is opened by the server, not by the client. Both run on this
    // machine, so connect_to can reach it on loopback.
    ASSERT_TRUE(runner_.start({1, 3}, forward(3, "remote", port, sshd_->port()), login()));
    ASSERT_TRUE(events_->wait_for(3, "running"));
    {
        UniqueFd through = connect_to(port);
        ASSERT_TRUE(through) << "the server listens once the forward runs";
        EXPECT_TRUE(read_some(through.get(), 8).starts_with("SSH-2.0-"));
    }
    runner_.stop(3);

    // This socket holds the port for the rest of the test, so the server's own attempt to listen
    // there fails. The same id 3 is started again, and wait_for looks at its latest state.
    auto [taken, taken_port] = listen_on_loopback();
    ASSERT_TRUE(runner_.start({1, 3}, forward(3, "remote", taken_port, sshd_->port()), login()));
    auto failed = events_->wait_for(3, "failed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->reason.starts_with("서버가 원격 포워딩을 거부했습니다")) << failed->reason;
}

// The failures a user can act on, each with its reason in words.
TEST_F(ForwardTest, FailuresSayWhy) {
    // The port is held by a listener of the test itself, so the client cannot bind it. The reason
    // is compared by its beginning, which leaves room for details after it.
    auto [taken, taken_port] = listen_on_loopback();
    ASSERT_TRUE(runner_.start({1, 1}, forward(1, "local", taken_port, sshd_->port()), login()));
    auto in_use = events_->wait_for(1, "failed");
    ASSERT_TRUE(in_use);
    EXPECT_TRUE(in_use->reason.starts_with("포트가 이미 사용 중입니다")) << in_use->reason;
    EXPECT_EQ(events_->history(1).front(), "starting");

    ConnectionSettings wrong = login();
    wrong.password = "not-the-password";
    ASSERT_TRUE(runner_.start({1, 2}, forward(2, "dynamic", test::unused_port()), wrong));
    // The stored password is tried once; the next prompt is the user's, who cancels it.
    ASSERT_TRUE(test::eventually([&] { return !events_->prompts().empty(); }));
    runner_.answer_prompt(2, 1, std::nullopt);
    auto denied = events_->wait_for(2, "failed");
    ASSERT_TRUE(denied);
    EXPECT_TRUE(denied->reason.starts_with("로그인이 거부되었습니다")) << denied->reason;
}

// Checks the text forward_spec builds, without a server: listen address, listen port, target host
// and target port joined by colons.
TEST(ForwardCommandLineTest, SpecsAndTheirRefusals) {
    Forward f;
    f.kind = "local";
    f.listen_port = 8080;
    f.target_host = "db.lan";
    f.target_port = 5432;
    EXPECT_EQ(*forward_spec(f), "127.0.0.1:8080:db.lan:5432");
    f.listen_address = "::1";
    f.target_host = "fe80::1";
    // IPv6 addresses contain colons themselves, so each is put in brackets to keep the four fields
    // apart.
    EXPECT_EQ(*forward_spec(f), "[::1]:8080:[fe80::1]:5432");
    f.kind = "dynamic";
    // The target fields are still set from the case above; a dynamic forward leaves them out of
    // its spec.
    EXPECT_EQ(*forward_spec(f), "[::1]:8080");
    // An address that begins with a dash gives an error and no spec, since a command line could
    // take such text for an option.
    f.listen_address = "-oProxyCommand=x";
    EXPECT_FALSE(forward_spec(f)) << "a catalogue changed behind the program's back";
}

}  // namespace
}  // namespace tc
