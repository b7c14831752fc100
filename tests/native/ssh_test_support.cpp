/*
 * Gives the SSH tests their process-wide isolation, event recording, bounded waiting and resource
 * counts. The environment object registers itself during static initialization, so its SetUp has
 * replaced the home folder before the first test body runs. RecordingSink's event methods append
 * under one mutex and then notify; its queries return copies taken under that mutex, and its waits
 * sleep on the condition variable until a predicate over the same maps holds. The count functions
 * read /proc afresh on each call, so they suit before-and-after comparisons, usually polled
 * through eventually().
 */
#include "native/ssh_test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace tc::test {
namespace fs = std::filesystem;
namespace {

// Gives an empty path when the user has no entry or no folder; SetUp turns that into a failure
// before anything is mounted.
fs::path password_database_home() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? fs::path(pw->pw_dir) : fs::path();
}

// Runs before the first test, while the process still has a single thread: a mount namespace
// entered later would hold for the calling thread only.
class IsolatedHomeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Unsharing a mount namespace and mounting need privileges, so without root the tests run
        // against the real home folder.
        if (geteuid() != 0) return;
        const fs::path home = password_database_home();
        ASSERT_FALSE(home.empty() || home == "/") << "no home folder to isolate";
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "unshare: " << strerror(errno);
        // A new mount namespace starts with copies of the old mounts, which may still be shared
        // with it. Making the whole tree private has to come before the tmpfs mount, or that mount
        // could spread back to the host and cover the real home there.
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
        ASSERT_EQ(mount("tmpfs", home.c_str(), "tmpfs", 0, "mode=0700"), 0)
            << "tmpfs over " << home << ": " << strerror(errno);
    }
};

// googletest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new IsolatedHomeEnvironment);

int count_entries(const fs::path& dir) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

}  // namespace

fs::path isolated_home() {
    return password_database_home();
}

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tc-ssh-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, hence the mutable string. On failure path_
    // stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
}

// Only the pointer `name` is kept, so the string must outlive the object. The old value is copied
// because setenv may invalidate what getenv returned, and had_ tells a variable that was empty
// from one that was unset.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) {
        old_ = old;
        had_ = true;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_, old_.c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

void RecordingSink::output(SessionKey id, std::string_view text, std::size_t) {
    std::lock_guard lock(m_);
    text_[id].append(text);
    ++output_events_[id];
    cv_.notify_all();
}

void RecordingSink::password_prompt(SessionKey id, std::uint64_t request, std::string_view prompt) {
    std::lock_guard lock(m_);
    prompts_[id].push_back({request, std::string(prompt)});
    cv_.notify_all();
}

void RecordingSink::disconnected(SessionKey id, SessionEnd end) {
    std::lock_guard lock(m_);
    ++disconnects_[id];
    ends_[id] = end;
    cv_.notify_all();
}

// A result of closed is ambiguous by itself; disconnects() tells whether an end was reported at
// all.
SessionEnd RecordingSink::last_end(TermRef ref) const {
    std::lock_guard lock(m_);
    auto it = ends_.find(ref.key);
    return it == ends_.end() ? SessionEnd::closed : it->second;
}

std::vector<RecordingSink::Prompt> RecordingSink::prompts(TermRef ref) const {
    std::lock_guard lock(m_);
    auto it = prompts_.find(ref.key);
    return it == prompts_.end() ? std::vector<Prompt>() : it->second;
}

std::optional<RecordingSink::Prompt> RecordingSink::wait_for_prompt(TermRef ref,
                                                                    std::size_t count) const {
    std::unique_lock lock(m_);
    std::optional<Prompt> found;
    // The predicate is checked before sleeping, so a prompt that came earlier counts at once.
    // `count` starts at 1: 2 waits for two prompts and copies element 1.
    cv_.wait_for(lock, kPatience, [&] {
        auto it = prompts_.find(ref.key);
        if (it == prompts_.end() || it->second.size() < count) return false;
        found = it->second[count - 1];
        return true;
    });
    return found;
}

std::string RecordingSink::text(TermRef ref) const {
    const SessionKey id = ref.key;
    std::lock_guard lock(m_);
    auto it = text_.find(id);
    return it == text_.end() ? std::string() : it->second;
}

int RecordingSink::output_events(TermRef ref) const {
    const SessionKey id = ref.key;
    std::lock_guard lock(m_);
    auto it = output_events_.find(id);
    return it == output_events_.end() ? 0 : it->second;
}

int RecordingSink::disconnects(TermRef ref) const {
    const SessionKey id = ref.key;
    std::lock_guard lock(m_);
    auto it = disconnects_.find(id);
    return it == disconnects_.end() ? 0 : it->second;
}

// Searches the accumulated text, so a needle split over several output events is still found. With
// text "ab42" and needle "42", the match is at 2 and `*end` becomes 4, ready to pass as the next
// `from`. On a timeout `*end` is left alone.
bool RecordingSink::wait_for_text(TermRef ref, const std::string& needle, std::size_t from,
                                  std::size_t* end) const {
    const SessionKey id = ref.key;
    std::unique_lock lock(m_);
    std::size_t at = std::string::npos;
    const bool found = cv_.wait_for(lock, kPatience, [&] {
        auto it = text_.find(id);
        if (it == text_.end() || it->second.size() < from) return false;
        at = it->second.find(needle, from);
        return at != std::string::npos;
    });
    if (found && end) *end = at + needle.size();
    return found;
}

bool RecordingSink::wait_for_disconnect(TermRef ref) const {
    const SessionKey id = ref.key;
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, kPatience, [&] {
        auto it = disconnects_.find(id);
        return it != disconnects_.end() && it->second > 0;
    });
}

// The condition is tested before the deadline, so it runs at least once, on the calling thread.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The count includes the descriptor that lists the folder; it is there in every call, so
// differences between calls are unaffected.
int open_fd_count() {
    return count_entries("/proc/self/fd");
}

int thread_count() {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); ++it) {
        std::string name;
        // A thread that ends during the walk leaves the name empty and is not counted.
        std::getline(std::ifstream(it->path() / "comm"), name);
        if (name.starts_with("tc-")) ++n;
    }
    return n;
}

int zombie_children() {
    const std::string self = std::to_string(getpid());
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        // Skips entries that are not processes and processes that vanished meanwhile.
        if (!std::getline(in, line)) continue;
        // pid (comm) state ppid …; comm may hold spaces and parentheses.
        const auto close = line.rfind(')');
        // Searching from the right passes any parenthesis inside the name: "12 (a) b) Z 7" leaves
        // " Z 7", so state is "Z" and ppid "7".
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (state == "Z" && ppid == self) ++zombies;
    }
    return zombies;
}

std::uint16_t unused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // sin_port is still zero here, which lets the kernel choose a free port; getsockname then
    // reads the choice back.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

std::string run_and_read(const std::string& command) {
    // The command goes through the shell. The deleter waits for it to end and drops its exit
    // status, so a failed command shows only in its output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) return out;
    std::array<char, 4096> buf;
    while (auto n = fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

ConnectionSettings password_login(const SshdFixture& sshd) {
    ConnectionSettings s;
    s.host = sshd.host();
    s.port = sshd.port();
    s.user = sshd.user();
    s.auth_type = "password";
    s.password = sshd.password();
    return s;
}

}  // namespace tc::test
