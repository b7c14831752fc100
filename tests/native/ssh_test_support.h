// Shared pieces of the SSH tests: an isolated home for the system ssh client, a recording event
// sink, waiting with a deadline, and counts of what a process holds.
//
// Isolation: the system ssh client reads ~/.ssh from the password database, not from HOME, so
// when running as root every ssh test process first moves into a private mount namespace with a
// tmpfs over that home folder (before any test, while the process has one thread). Whatever the
// client records there (known hosts) disappears with the process; the real home is untouched.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/page.h"
#include "ssh/connection_settings.h"
#include "support/sshd_fixture.h"
#include "terminal/terminal_events.h"

namespace tc::test {

// How long a test waits for something that should happen in well under a second. Only a bound
// against hanging: no test asserts how long anything took.
inline constexpr std::chrono::seconds kPatience{30};

// The home folder of the password database, private to this process when running as root.
std::filesystem::path isolated_home();

// A new empty folder below the system's temporary folder, removed on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Sets HOME for the life of the object (the user's known-hosts file and "~/" key paths).
class ScopedHome : public ScopedEnv {
  public:
    explicit ScopedHome(const std::filesystem::path& home) : ScopedEnv("HOME", home.string()) {}
};

// Sessions of the tests belong to one page unless a test names another.
inline constexpr PageId kTestPage = 1;
inline SessionKey key(std::int64_t id) {
    return {kTestPage, id};
}

// A terminal as the recording sink's queries name it: by number on the tests' page, or by key.
struct TermRef {
    SessionKey key;
    TermRef(std::int64_t id) : key(test::key(id)) {}  // NOLINT: numbers are the usual form
    TermRef(SessionKey k) : key(k) {}                  // NOLINT
};

// Records every event by terminal. Waiting calls give up after kPatience and then report false;
// tests ASSERT on that.
class RecordingSink : public TerminalEvents {
  public:
    // A prompt the page was asked to answer.
    struct Prompt {
        std::uint64_t request;
        std::string text;
    };

    void output(SessionKey id, std::string_view text, std::size_t units) override;
    void password_prompt(SessionKey id, std::uint64_t request, std::string_view prompt) override;
    void disconnected(SessionKey id, SessionEnd end) override;

    std::string text(TermRef id) const;
    int output_events(TermRef id) const;
    int disconnects(TermRef id) const;
    // How the last reported end of `id` was; closed when none was reported.
    SessionEnd last_end(TermRef id) const;
    std::vector<Prompt> prompts(TermRef id) const;

    // Waits until the text of `id` contains `needle` at or after byte `from`; gives the byte
    // after the match in `*end` when asked.
    bool wait_for_text(TermRef id, const std::string& needle, std::size_t from = 0,
                       std::size_t* end = nullptr) const;
    bool wait_for_disconnect(TermRef id) const;
    // Waits for the page's `count`th prompt of `id` and gives it.
    std::optional<Prompt> wait_for_prompt(TermRef id, std::size_t count = 1) const;

  private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::map<SessionKey, std::string> text_;
    std::map<SessionKey, int> output_events_;
    std::map<SessionKey, int> disconnects_;
    std::map<SessionKey, SessionEnd> ends_;
    std::map<SessionKey, std::vector<Prompt>> prompts_;
};

// Polls `done` until it holds or kPatience passes.
bool eventually(const std::function<bool()>& done);

// What this process holds: open descriptors, threads of ours (named "tc-..."), and children
// that ended but were not reaped. Threads of the libraries' pools come and go on their own
// time, so they are not counted.
int open_fd_count();
int thread_count();
int zombie_children();

// A TCP port on 127.0.0.1 that nothing listens on (bound and released again).
std::uint16_t unused_port();

// Runs a program to its end and gives its standard output.
std::string run_and_read(const std::string& command);

// The fixture's own user, logging in with its password.
ConnectionSettings password_login(const SshdFixture& sshd);

}  // namespace tc::test
