// A real OpenSSH server on 127.0.0.1 for tests, with a test account of its own.
//
// Start one per test suite (CTest runs each test in a process of its own, so in practice one
// per test: it is ready in well under a second) and keep it for the suite:
//
//     auto sshd = tc::test::SshdFixture::start();   // Result<std::unique_ptr<SshdFixture>>
//     sshd->host()      "127.0.0.1"
//     sshd->port()      a free port chosen at start
//     sshd->user()      the test account, with password() and the authorized ed25519
//                       private key key_path(); its home folder is home()
//     sshd->host_key()  the server's public host key line, "ssh-ed25519 AAAA…", for seeding
//                       a known-hosts file; host_key("ecdsa") and host_key("rsa") the others
//                       once add_host_key has given the server a key of that kind
//     sshd->log()       sshd's own log (LogLevel VERBOSE): print it when a test fails
//
// The same server serves as jump host: forwarding is on, and from it the target can be reached
// as "localhost" (or "LOCALHOST") at port(). The internal SFTP subsystem is on. The password is
// random per start; the keys (host and client, ed25519, which libssh2 1.10 can use) are made
// afresh in a private temporary folder that also holds the config, the pid file, the log and
// the account's home.
//
// Needs root, as CI runs: sshd and the test account run inside a private mount namespace
// (unshare -m) with an overlay over /etc that adds the account to passwd, shadow and group
// there, and a tmpfs over /var/log (pty logins write wtmp and lastlog). Nothing on the machine
// itself changes except /run/sshd, which sshd requires. unavailable_reason() says why it cannot
// run when not root; tests GTEST_SKIP with that text.
//
// On destruction sshd gets SIGTERM; whatever is left in its namespace (per-connection servers,
// login shells) gets SIGKILL, and the temporary folder is removed. If the thread that started
// the fixture dies first, sshd gets SIGTERM all the same (the folder then stays behind).
//
// The client side is not isolated here. The system ssh client takes ~/.ssh from the password
// database, not from HOME, so a test that runs it must isolate the real home (a private mount
// namespace with a tmpfs over it, see tests/native/ssh_test_support.h) or remove exactly what it
// added. libssh2 reads ~/.ssh/known_hosts below HOME.
//
// From other languages (the page's end-to-end tests): the program `sshd-fixture` (built next to
// the tests, under tests/support/ of the build folder) starts one, prints one line of JSON
//     {"host":"127.0.0.1","port":…,"user":…,"password":…,"keyPath":…,"home":…,"hostKey":…}
// and keeps the server until it gets SIGTERM or SIGINT.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"

namespace tc::test {

class SshdFixture {
  public:
    // Empty when this process can run the fixture, else the reason it cannot.
    static std::string unavailable_reason();
    static Result<std::unique_ptr<SshdFixture>> start();

    SshdFixture(const SshdFixture&) = delete;
    SshdFixture& operator=(const SshdFixture&) = delete;
    ~SshdFixture();

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    std::string key_path() const { return (dir_ / "client_ed25519").string(); }
    std::filesystem::path home() const { return dir_ / "home"; }
    // `kind` as ssh-keygen names it: "ed25519", "ecdsa" or "rsa".
    std::string host_key(const std::string& kind = "ed25519") const;
    std::string log() const;

    // Adds a public key line to the account's authorized keys.
    Status authorize_key(const std::string& public_key_line);

    // Gives the server a host key of another kind besides its ed25519 key (ssh-keygen's
    // default size), and restarts it to offer both.
    Status add_host_key(const std::string& kind);
    // Sets sshd's HostKeyAlgorithms (for example "+ssh-rsa", the SHA-1 signatures OpenSSH 8.8
    // and later no longer offer) and restarts it.
    Status set_host_key_algorithms(const std::string& list);

    // Kills the server processes of every connection at once (SIGKILL, as a crash would): each
    // connection breaks off, and the listener stays to accept new ones. Gives how many processes
    // it killed.
    int kill_connections();

    // Ends sshd and every connection it serves at once, as a server that goes away would, and
    // starts it again with the same account, keys and host key, on a port that may differ.
    Status restart();

  private:
    explicit SshdFixture(std::filesystem::path dir) : dir_(std::move(dir)) {}
    Status prepare();
    Status launch();
    void stop();
    void end_processes();

    std::filesystem::path dir_;
    std::string host_ = "127.0.0.1";
    std::uint16_t port_ = 0;
    std::string user_ = "tcfixture";
    std::string password_;
    std::string host_key_algorithms_;
    pid_t pid_ = -1;
    dev_t ns_dev_ = 0;
    ino_t ns_ino_ = 0;
};

}  // namespace tc::test
