// Terminal sessions with the real OpenSSH client against a real sshd, and local shells, in real
// pseudo-terminals.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "native/terminal_test_support.h"
#include "terminal/ssh_command_line.h"
#include "terminal/terminal_commands.h"
#include "common/user_account.h"
#include "support/sshd_fixture.h"

namespace tc {
namespace {
namespace fs = std::filesystem;
using test::SshdFixture;

int count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class TerminalTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!SshdFixture::unavailable_reason().empty()) return;
        // Two servers with two passwords, so that a test can tell which prompt got which.
        for (auto** slot : {&sshd_, &jump_}) {
            auto started = SshdFixture::start();
            if (!started) {
                start_error_ = new std::string(started.error().message());
                return;
            }
            *slot = std::move(*started).release();
        }
    }
    static void TearDownTestSuite() {
        delete sshd_;
        delete jump_;
        sshd_ = jump_ = nullptr;
    }

    void SetUp() override {
        if (auto why = SshdFixture::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(start_error_, nullptr) << *start_error_;
        threads_ = test::thread_count();
        // HOME is the client's isolated home: ssh keeps known hosts there, and "~/" key paths
        // expand into it.
        home_ = std::make_unique<test::ScopedHome>(test::isolated_home());
        // -J passes no "-o" to the jump connection: the client would ask about an unknown jump
        // host in the terminal. The user would answer; here it is known beforehand.
        fs::create_directories(test::isolated_home() / ".ssh");
        std::ofstream(test::isolated_home() / ".ssh/known_hosts", std::ios::trunc)
            << "[127.0.0.1]:" << jump_->port() << " " << jump_->host_key() << "\n";
    }
    void TearDown() override {
        // The next test counts threads from a quiet start.
        for (auto [id, ignored] : seen_) conn_.disconnect(test::key(id));
        EXPECT_TRUE(threads_gone());
        if (HasFailure()) {
            for (auto [id, ignored] : seen_)
                std::cerr << "terminal " << id << ":\n" << sink_->text(id) << "\n";
            if (sshd_)
                std::cerr << "sshd log:\n" << sshd_->log() << "\njump log:\n" << jump_->log();
        }
    }

    // The fixture by its name in capitals: "localhost" and "127.0.0.1" would be local shells.
    ConnectionSettings remote(const SshdFixture& server) const {
        ConnectionSettings s;
        s.host = "LOCALHOST";
        s.port = server.port();
        s.user = server.user();
        s.auth_type = "password";
        s.password = server.password();
        return s;
    }
    ConnectionSettings through_jump() const {
        ConnectionSettings s = remote(*sshd_);
        s.tunnel_enabled = true;
        s.tunnel_host = jump_->host();
        s.tunnel_port = jump_->port();
        s.tunnel_user = jump_->user();
        s.tunnel_auth_type = "password";
        s.tunnel_password = jump_->password();
        return s;
    }

    Status connect(std::int64_t id, const ConnectionSettings& s) {
        seen_[id] = true;
        return conn_.connect(test::key(id), s, 80, 24);
    }

    // Logged in once the login shell's prompt ("$ ", only the remote shell prints it) is there
    // and a command's output comes back.
    bool logged_in(std::int64_t id) {
        if (!sink_->wait_for_text(id, "$ ")) return false;
        return test::run_in_session(conn_, *sink_, id, "printf '%s\\n' $((6*7))") == "42\r\n";
    }

    // The remote process-id file of session `id`.
    fs::path pid_file(std::int64_t id) {
        auto login = conn_.login_of(test::key(id));
        return sshd_->home() / ".cache/tidecrest" / ((login ? login->pid_name : "none") + ".pid");
    }

    // The session threads (reader and exit watcher) of everything closed so far have ended.
    bool threads_gone(int still_open = 0) {
        return test::eventually([&] { return test::thread_count() == threads_ + 2 * still_open; });
    }

    static SshdFixture* sshd_;
    static SshdFixture* jump_;
    static std::string* start_error_;
    std::shared_ptr<test::RecordingSink> sink_ = std::make_shared<test::RecordingSink>();
    ConnState conn_{sink_, test::program()};
    std::map<std::int64_t, bool> seen_;
    int threads_ = 0;
    std::unique_ptr<test::ScopedHome> home_;
};

SshdFixture* TerminalTest::sshd_ = nullptr;
SshdFixture* TerminalTest::jump_ = nullptr;
std::string* TerminalTest::start_error_ = nullptr;

// Stored passwords go to the client's password helper, never into the terminal: nothing of
// the prompt or the answer shows, and the page is asked nothing.
TEST_F(TerminalTest, ThePasswordGoesThroughTheHelperNotTheTerminal) {
    ASSERT_TRUE(connect(1, remote(*sshd_)).ok());
    ASSERT_TRUE(logged_in(1));
    const std::string text = sink_->text(1);
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
    EXPECT_EQ(text.find(sshd_->password()), std::string::npos);
    EXPECT_TRUE(sink_->prompts(1).empty());
    conn_.disconnect(test::key(1));
}

TEST_F(TerminalTest, TheLoginShellRecordsItsProcessIdPrivatelyUntilItEnds) {
    ASSERT_TRUE(connect(7, remote(*sshd_)).ok());
    ASSERT_TRUE(logged_in(7));
    auto pid = test::run_in_session(conn_, *sink_, 7, "echo $$");
    ASSERT_TRUE(pid);
    const fs::path file = pid_file(7);
    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    // The file holds the process id of the shell that answers, followed by a line feed.
    ASSERT_GT(pid->size(), 2u);
    EXPECT_EQ(content.str(), pid->substr(0, pid->size() - 2) + "\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Working folders are looked up with the session's own login.
    ASSERT_TRUE(test::run_in_session(conn_, *sink_, 7, "cd /tmp"));
    auto folder = terminal_working_folder(conn_, test::key(7));
    ASSERT_TRUE(folder.ok()) << folder.error().message();
    EXPECT_EQ(*folder, std::optional<std::string>("/tmp"));

    ASSERT_TRUE(conn_.write(test::key(7), "exit\n").ok());
    ASSERT_TRUE(sink_->wait_for_disconnect(7));
    EXPECT_EQ(sink_->last_end(7), SessionEnd::closed);
    EXPECT_FALSE(fs::exists(file));
    conn_.disconnect(test::key(7));
}

// A wrong stored password is given once; the client's second ask goes to the page, whose answer
// logs in. Nothing is typed for the user.
TEST_F(TerminalTest, AfterAWrongStoredPasswordThePageIsAsked) {
    auto s = remote(*sshd_);
    s.password = "wrong";
    ASSERT_TRUE(connect(2, s).ok());
    auto prompt = sink_->wait_for_prompt(2);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->text, sshd_->user() + "@localhost's password: ");
    conn_.answer_prompt(test::key(2), prompt->request, sshd_->password());
    ASSERT_TRUE(logged_in(2));
    EXPECT_EQ(count(sink_->text(2), "Permission denied"), 1);
    EXPECT_EQ(sink_->prompts(2).size(), 1u);
    conn_.disconnect(test::key(2));
}

// Cancelling the page's question fails the attempt: no further question, and the end is a
// failure, not a normal end.
TEST_F(TerminalTest, ACancelledPromptFailsTheAttempt) {
    auto s = remote(*sshd_);
    s.password.reset();
    ASSERT_TRUE(connect(14, s).ok());
    auto prompt = sink_->wait_for_prompt(14);
    ASSERT_TRUE(prompt);
    conn_.answer_prompt(test::key(14), prompt->request, std::nullopt);
    ASSERT_TRUE(sink_->wait_for_disconnect(14));
    EXPECT_EQ(sink_->last_end(14), SessionEnd::failed);
    EXPECT_EQ(sink_->prompts(14).size(), 1u);
    conn_.disconnect(test::key(14));
}

TEST_F(TerminalTest, AJumpHostAndTheServerEachGetTheirOwnPassword) {
    ASSERT_TRUE(connect(3, through_jump()).ok());
    ASSERT_TRUE(logged_in(3));
    const std::string text = sink_->text(3);
    EXPECT_EQ(count(text, "Permission denied"), 0);
    EXPECT_EQ(text.find(jump_->password()), std::string::npos);
    EXPECT_EQ(text.find(sshd_->password()), std::string::npos);
    EXPECT_TRUE(sink_->prompts(3).empty());
    conn_.disconnect(test::key(3));
}

// The jump host takes a key: its stored password is never offered to anyone, and once logged in
// a program that prints "password:" gets only what the user types.
TEST_F(TerminalTest, AKeyJumpLeavesLaterPasswordPromptsToTheUser) {
    fs::create_directories(test::isolated_home() / "keys");
    fs::copy_file(jump_->key_path(), test::isolated_home() / "keys/jump key",
                  fs::copy_options::overwrite_existing);
    auto s = through_jump();
    s.tunnel_auth_type = "key";
    s.tunnel_key_path = "~/keys/jump key";
    ASSERT_TRUE(connect(4, s).ok());
    ASSERT_TRUE(logged_in(4));
    EXPECT_TRUE(sink_->prompts(4).empty());
    ASSERT_TRUE(conn_.write(test::key(4),
                            "printf 'pass''word: '; read -r x; printf 'GOT[%s]\\n' \"$x\"\n").ok());
    std::size_t prompt_end = 0;
    ASSERT_TRUE(sink_->wait_for_text(4, "password: ", 0, &prompt_end));
    ASSERT_TRUE(conn_.write(test::key(4), "typed\n").ok());
    ASSERT_TRUE(sink_->wait_for_text(4, "GOT[", prompt_end));
    EXPECT_TRUE(sink_->wait_for_text(4, "GOT[typed]", prompt_end)) << sink_->text(4);
    EXPECT_EQ(sink_->text(4).find(jump_->password()), std::string::npos);
    conn_.disconnect(test::key(4));
}

TEST_F(TerminalTest, ARemoteLogoutIsReportedExactlyOnceAfterTheLastOutput) {
    ASSERT_TRUE(connect(5, remote(*sshd_)).ok());
    ASSERT_TRUE(logged_in(5));
    ASSERT_TRUE(conn_.write(test::key(5), "seq 1 30000; exit\n").ok());
    ASSERT_TRUE(sink_->wait_for_disconnect(5));
    EXPECT_NE(sink_->text(5).find("\n30000\r\n"), std::string::npos) << "the end came before the output";
    EXPECT_EQ(sink_->last_end(5), SessionEnd::closed);
    ASSERT_TRUE(threads_gone());
    EXPECT_EQ(sink_->disconnects(5), 1);
    EXPECT_EQ(test::zombie_children(), 0);
    // The entry stays until the page closes the tab.
    conn_.disconnect(test::key(5));
    EXPECT_EQ(sink_->disconnects(5), 1);
}

// A connection that never logs in fails; one lost after the login is dropped.
TEST_F(TerminalTest, AFailureBeforeTheLoginAndALostConnectionAreToldApart) {
    auto refused = remote(*sshd_);
    refused.port = test::unused_port();
    ASSERT_TRUE(connect(15, refused).ok());
    ASSERT_TRUE(sink_->wait_for_disconnect(15));
    EXPECT_EQ(sink_->last_end(15), SessionEnd::failed);
    EXPECT_NE(sink_->text(15).find("Connection refused"), std::string::npos) << sink_->text(15);
    conn_.disconnect(test::key(15));

    ASSERT_TRUE(connect(16, remote(*jump_)).ok());
    ASSERT_TRUE(logged_in(16));
    ASSERT_TRUE(jump_->restart().ok());
    ASSERT_TRUE(sink_->wait_for_disconnect(16));
    EXPECT_EQ(sink_->last_end(16), SessionEnd::dropped);
    conn_.disconnect(test::key(16));
}

TEST_F(TerminalTest, DisconnectEndsTheSessionWithoutAnEvent) {
    ASSERT_TRUE(connect(6, remote(*sshd_)).ok());
    ASSERT_TRUE(logged_in(6));
    const int events_before = sink_->output_events(6);
    conn_.disconnect(test::key(6));
    ASSERT_TRUE(threads_gone());
    EXPECT_EQ(sink_->disconnects(6), 0);
    EXPECT_EQ(sink_->output_events(6), events_before);
    EXPECT_EQ(test::zombie_children(), 0);
}

TEST_F(TerminalTest, TheSameIdTwiceReplacesTheFirstSessionSilently) {
    ASSERT_TRUE(connect(8, test::local_settings()).ok());
    ASSERT_TRUE(conn_.write(test::key(8), "while :; do printf '%s%s\\n' OLD _LINE; done\n").ok());
    ASSERT_TRUE(sink_->wait_for_text(8, "OLD_LINE"));
    ASSERT_TRUE(connect(8, test::local_settings()).ok());
    const std::size_t replaced_at = sink_->text(8).size();
    ASSERT_TRUE(test::run_in_session(conn_, *sink_, 8, "true"));
    ASSERT_TRUE(threads_gone(1));
    // Nothing of the first session arrives once the second one is there.
    EXPECT_EQ(sink_->text(8).find("OLD_LINE", replaced_at), std::string::npos);
    EXPECT_EQ(sink_->disconnects(8), 0);
    EXPECT_EQ(test::zombie_children(), 0);
    conn_.disconnect(test::key(8));
}

TEST_F(TerminalTest, KoreanTextSplitAcrossReadsArrivesWhole) {
    test::TempDir dir;
    std::string korean;
    for (int i = 0; i < 20000; ++i) korean += i % 7 == 6 ? "\n" : "한";
    std::ofstream(dir.path() / "korean.txt") << korean;
    ASSERT_TRUE(connect(9, test::local_settings()).ok());
    auto out = test::run_in_session(conn_, *sink_, 9,
                                    "cat '" + (dir.path() / "korean.txt").string() + "'");
    ASSERT_TRUE(out);
    std::string expected;
    for (char c : korean) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(out->find("\xEF\xBF\xBD"), std::string::npos) << "replacement characters arrived";
    EXPECT_TRUE(*out == expected);
    conn_.disconnect(test::key(9));
}

TEST_F(TerminalTest, ALocalSessionIsTheUsersOwnShellWithNoStoredPasswordTyped) {
    auto s = test::local_settings();
    s.password = "stored-secret";
    ASSERT_TRUE(connect(10, s).ok());
    // Not a login shell: its name does not begin with "-".
    EXPECT_EQ(test::run_in_session(conn_, *sink_, 10, "printf '[%s]\\n' \"$0\""),
              "[" + user_shell() + "]\r\n");
    ASSERT_TRUE(
        conn_.write(test::key(10), "printf 'pass''word: '; read -r x; printf 'GOT[%s]\\n' \"$x\"\n").ok());
    std::size_t prompt_end = 0;
    ASSERT_TRUE(sink_->wait_for_text(10, "password: ", 0, &prompt_end));
    ASSERT_TRUE(conn_.write(test::key(10), "typed\n").ok());
    ASSERT_TRUE(sink_->wait_for_text(10, "GOT[", prompt_end));
    ASSERT_TRUE(sink_->wait_for_text(10, "GOT[typed]", prompt_end));
    EXPECT_EQ(sink_->text(10).find("stored-secret"), std::string::npos);
    EXPECT_FALSE(fs::exists(test::isolated_home() / ".cache/tidecrest"));
    conn_.disconnect(test::key(10));
}

TEST_F(TerminalTest, ALocalSessionStartsInTheHomeFolderAsAnXterm) {
    test::TempDir elsewhere;
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    ASSERT_TRUE(connect(13, test::local_settings()).ok());
    EXPECT_EQ(test::run_in_session(conn_, *sink_, 13, "printf '%s|%s\\n' \"$TERM\" \"$PWD\""),
              "xterm-256color|" + test::isolated_home().string() + "\r\n");
    ASSERT_EQ(chdir("/"), 0);
    conn_.disconnect(test::key(13));
}

TEST_F(TerminalTest, ResizeReachesTheProgram) {
    ASSERT_TRUE(connect(11, test::local_settings()).ok());
    EXPECT_EQ(test::run_in_session(conn_, *sink_, 11, "stty size"), "24 80\r\n");
    ASSERT_TRUE(conn_.resize(test::key(11), 132, 43).ok());
    EXPECT_EQ(test::run_in_session(conn_, *sink_, 11, "stty size"), "43 132\r\n");
    conn_.disconnect(test::key(11));
}

TEST_F(TerminalTest, UnknownIdsDoNothing) {
    EXPECT_TRUE(write_to_server(conn_, test::key(404), "ls\n").ok());
    EXPECT_TRUE(resize_server(conn_, test::key(404), 10, 10).ok());
    EXPECT_TRUE(disconnect_server(conn_, test::key(404)).ok());
    EXPECT_TRUE(ack_terminal_output(conn_, test::key(404), 100).ok());
    EXPECT_EQ(sink_->output_events(404) + sink_->disconnects(404), 0);
}

TEST_F(TerminalTest, FailuresToStartLeaveNoSession) {
    const int fds = test::open_fd_count();
    auto blank_jump = through_jump();
    blank_jump.tunnel_user = " ";
    auto refused = conn_.connect(test::key(12), blank_jump, 80, 24);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "SSH 터널 사용자명이 필요합니다.");

    test::TempDir empty;
    const std::string path = getenv("PATH");
    setenv("PATH", empty.path().c_str(), 1);
    auto missing = conn_.connect(test::key(12), remote(*sshd_), 80, 24);
    setenv("PATH", path.c_str(), 1);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(),
              "Cannot start ssh: No such file or directory (os error 2)");

    EXPECT_TRUE(conn_.write(test::key(12), "x").ok()) << "no entry is left for the id";
    EXPECT_EQ(test::thread_count(), threads_);
    EXPECT_EQ(test::open_fd_count(), fds);
    EXPECT_EQ(sink_->output_events(12) + sink_->disconnects(12), 0);
}

}  // namespace
}  // namespace tc
