/*
 * Runs one sshd for a whole suite and gives each test a fresh SftpState whose events land in a log
 * the test can wait on. Events arrive on the sender's thread, pass through an optional hook and
 * are then stored under a mutex that wakes the waiters. TearDown drops the state first and then
 * counts disconnect events, since connections still write to the log while they end. The freezer
 * finds the server's processes through /proc and stops the ones that appeared after it was built.
 */
#include "native/sftp_test_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tc::test {
namespace fs = std::filesystem;

SftpEventSink SftpEventLog::sink() {
    return [this](PageId, std::string_view name, const json& payload) {
        RecordedEvent event{std::string(name), payload};
        std::function<void(const RecordedEvent&)> hook;
        {
            // The hook is copied under the lock but runs without it, so it may block or use the
            // log itself. The event is stored only afterwards, so a waiter sees it once its hook
            // has returned.
            std::lock_guard lock(m_);
            hook = hook_;
        }
        if (hook) hook(event);
        std::lock_guard lock(m_);
        events_.push_back(std::move(event));
        cv_.notify_all();
    };
}

void SftpEventLog::on_event(std::function<void(const RecordedEvent&)> hook) {
    std::lock_guard lock(m_);
    hook_ = std::move(hook);
}

std::vector<RecordedEvent> SftpEventLog::events() const {
    std::lock_guard lock(m_);
    return events_;
}

bool SftpEventLog::wait_for(const std::function<bool(const RecordedEvent&)>& match) const {
    std::unique_lock lock(m_);
    // Each check scans from the first event, so one that arrived before the call matches at once.
    // `match` runs with the mutex held and must not call back into the log.
    return cv_.wait_for(lock, kPatience, [&] {
        for (const auto& e : events_) {
            if (match(e)) return true;
        }
        return false;
    });
}

bool SftpEventLog::wait_for(const std::string& name, const json& payload) const {
    return wait_for([&](const RecordedEvent& e) { return e.name == name && e.payload == payload; });
}

SshdFixture* SftpTest::sshd_ = nullptr;
std::string* SftpTest::start_error_ = nullptr;

void SftpTest::SetUpTestSuite() {
    // Nothing is started where sshd cannot run; SetUp asks the same question and skips each test.
    if (!SshdFixture::unavailable_reason().empty()) return;
    auto started = SshdFixture::start();
    if (started) {
        sshd_ = std::move(*started).release();
    } else {
        start_error_ = new std::string(started.error().message());
    }
}

void SftpTest::TearDownTestSuite() {
    delete sshd_;
    sshd_ = nullptr;
}

void SftpTest::SetUp() {
    if (auto why = SshdFixture::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    // The message is read only when the assertion fails, which is when start_error_ has been set.
    ASSERT_NE(sshd_, nullptr) << *start_error_;
    home_ = std::make_unique<ScopedHome>(local_.path());
    sftp_ = std::make_unique<SftpState>(log_.sink(), TC_PROGRAM);
}

void SftpTest::TearDown() {
    if (HasFailure() && sshd_) std::cerr << "sshd log:\n" << sshd_->log();
    // Connections end by themselves once their actors are gone, and report to log_: wait for
    // every one of them before log_ goes away.
    if (!sftp_) return;
    sftp_.reset();
    const bool ended = eventually([&] {
        int disconnected = 0;
        for (const auto& e : log_.events()) disconnected += e.name == "sftp-disconnected";
        return disconnected >= connections_;
    });
    EXPECT_TRUE(ended) << "a connection did not end";
}

ConnectionSettings SftpTest::login() {
    return password_login(*sshd_);
}

ConnectionSettings SftpTest::through_jump() {
    ConnectionSettings s = login();
    s.host = "LOCALHOST";
    s.tunnel_enabled = true;
    s.tunnel_host = sshd_->host();
    s.tunnel_port = sshd_->port();
    s.tunnel_user = sshd_->user();
    s.tunnel_password = sshd_->password();
    return s;
}

void SftpTest::connect(std::int64_t id, const ConnectionSettings& settings) {
    // A failed connect returns before the count goes up, so TearDown does not wait for an end that
    // may never be reported.
    auto connected = sftp_->connect(test::key(id), settings);
    ASSERT_TRUE(connected) << connected.error().message();
    ++connections_;
}

uid_t SftpTest::account_uid() {
    struct stat st {};
    stat(sshd_->home().c_str(), &st);
    return st.st_uid;
}

void SftpTest::own(const fs::path& p) {
    // lchown changes a link itself instead of its target. The account's user id serves as the
    // group id too.
    ASSERT_EQ(lchown(p.c_str(), account_uid(), account_uid()), 0) << p;
}

void SftpTest::make_file(const fs::path& p, const std::string& bytes) {
    {
        // The inner block closes the stream, so the bytes are on the file before its owner
        // changes.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << p;
    }
    own(p);
}

void SftpTest::make_dir(const fs::path& p) {
    if (fs::exists(p)) return;
    // Parents come first: for tree/sub/deeper under an existing home, tree, sub and deeper are
    // made and owned in turn. Folders already there keep their owner.
    make_dir(p.parent_path());
    fs::create_directory(p);
    own(p);
}

namespace {

std::string proc_file(pid_t pid, const char* name) {
    return read_all(fs::path("/proc") / std::to_string(pid) / name);
}

pid_t parent_of(pid_t pid) {
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses, the last ')' ends it.
    const std::string stat = proc_file(pid, "stat");
    const auto close = stat.rfind(')');
    // A process that has ended reads as an empty file and gives 0, which ends the walk up in
    // serving().
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    return ppid;
}

}  // namespace

// serving() uses fixture_dir_, so that member has to be declared, and thus initialized, before
// before_.
ConnectionFreezer::ConnectionFreezer(const SshdFixture& sshd)
    : fixture_dir_(sshd.home().parent_path().string()), before_(serving()) {}

ConnectionFreezer::~ConnectionFreezer() {
    for (pid_t pid : frozen_) kill(pid, SIGCONT);
}

// sshd processes whose listening ancestor was started with this fixture's own config file, so
// that servers of other test processes running at the same time are never touched.
std::vector<pid_t> ConnectionFreezer::serving() const {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        const pid_t pid = std::stoi(name);
        if (!proc_file(pid, "cmdline").starts_with("sshd: ")) continue;
        // The walk begins at the parent, so a process is not matched by its own command line, and
        // it stops at process 1.
        for (pid_t up = parent_of(pid); up > 1; up = parent_of(up)) {
            if (proc_file(up, "cmdline").find(fixture_dir_) != std::string::npos) {
                found.push_back(pid);
                break;
            }
        }
    }
    // freeze() looks pids up in before_ by binary search, which needs them sorted.
    std::sort(found.begin(), found.end());
    return found;
}

std::size_t ConnectionFreezer::freeze() {
    for (pid_t pid : serving()) {
        if (std::binary_search(before_.begin(), before_.end(), pid)) continue;
        // A process that ended since the scan cannot be signalled and is not counted.
        if (kill(pid, SIGSTOP) == 0) frozen_.push_back(pid);
    }
    return frozen_.size();
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string patterned_bytes(std::size_t size) {
    std::string out(size, '\0');
    // The fixed seed gives the same bytes on every call, and being nonzero it keeps the shifts and
    // xors from yielding only zeros.
    std::uint32_t x = 2463534242u;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

}  // namespace tc::test
