// libssh2 sessions against a real sshd: logins, their failure texts, known hosts, and sessions
// through a jump host.
#include <gtest/gtest.h>
#include <poll.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "native/ssh_test_support.h"
#include "ssh/known_hosts.h"
#include "ssh/ssh_session.h"
#include "ssh/ssh_texts.h"
#include "support/sshd_fixture.h"

namespace tc {
namespace {
namespace fs = std::filesystem;
using test::SshdFixture;

// Reads to the end of the stream instead of asking for a size, which also suits /proc files. A
// file that cannot be opened gives an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final line feed adds no empty element: "a\nb\n" gives two lines, so back() is the last written
// line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Runs a command on the session and gives its output: proof the session really works.
std::string run_remote(LIBSSH2_SESSION* s, const char* command) {
    // Failures come back as text in angle brackets, so the caller's comparison fails and shows the
    // reason.
    ChannelHandle ch(libssh2_channel_open_session(s));
    if (!ch) return "<no channel: " + ssh_texts::session_error(s) + ">";
    if (libssh2_channel_exec(ch.get(), command) != 0) return "<exec failed>";
    // Needs a blocking session: there a read gives 0 at the end of the output and a negative value
    // on an error, and both end the loop. On a non-blocking session a mere "try again" would cut
    // the output short.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = libssh2_channel_read(ch.get(), buf, sizeof buf)) > 0) out.append(buf, n);
    libssh2_channel_close(ch.get());
    libssh2_channel_wait_closed(ch.get());
    return out;
}

// Makes a new ed25519 or RSA key pair in `dir`; gives the private key's path.
std::string new_key(const fs::path& dir, const char* kind, const char* name) {
    // The empty passphrase keeps ssh-keygen from asking for one. It writes the public half beside
    // the private key as ".pub", which callers read. The name must be new in the directory, since
    // ssh-keygen asks before it overwrites a key.
    const fs::path path = dir / name;
    test::run_and_read("ssh-keygen -q -t " + std::string(kind) + " -N '' -C test -f '" +
                       path.string() + "' 2>&1");
    return path.string();
}

// Listening TCP sockets held by this process.
int listening_sockets() {
    // Socket inodes of this process. The tables read below cover the whole network namespace, so
    // rows of other processes, sshd among them, have to be filtered out by inode.
    std::set<std::string> ours;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor may be gone by the time its link is read; with an error code that gives an
        // empty target instead of an exception.
        std::error_code ec;
        const auto target = fs::read_symlink(e.path(), ec).string();
        // Cuts the number out of the link text: "socket:[12345]" has 14 characters, so substr(8,
        // 5) gives "12345".
        if (target.starts_with("socket:[")) ours.insert(target.substr(8, target.size() - 9));
    }
    int n = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        auto rows = lines_of(read_file(table));
        // Row 0 is the table's heading. In the others, field 3 is the state, where 0A means
        // listening, and field 9 is the inode.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            std::istringstream row(rows[i]);
            std::vector<std::string> f;
            for (std::string w; row >> w;) f.push_back(w);
            if (f.size() > 9 && f[3] == "0A" && ours.count(f[9])) ++n;
        }
    }
    return n;
}

// One sshd serves the whole suite, while each test has its own home and known-hosts files. Keys
// authorized or added on the server, and its changed algorithms, therefore outlast the test that
// made them. Tests ask for the port through known_name() or the fixture instead of keeping it
// across a restart.
class SshSessionTest : public ::testing::Test {
  protected:
    // Leaves one of three states: no sshd available and both pointers null, a running sshd_, or a
    // start_error_ with the reason. SetUp tells them apart in that order.
    static void SetUpTestSuite() {
        if (!SshdFixture::unavailable_reason().empty()) return;
        auto started = SshdFixture::start();
        if (started) {
            // The suite owns the fixture from here on through a raw pointer; TearDownTestSuite
            // deletes it.
            sshd_ = std::move(*started).release();
        } else {
            start_error_ = new std::string(started.error().message());
        }
    }
    static void TearDownTestSuite() {
        delete sshd_;
        sshd_ = nullptr;
    }

    void SetUp() override {
        // This check must come first. When sshd is unavailable neither pointer is set, and the
        // message of the next check would dereference a null start_error_.
        if (auto why = SshdFixture::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_NE(sshd_, nullptr) << *start_error_;
        home_ = std::make_unique<test::ScopedHome>(home_dir_.path());
        // The machine's own file must not decide anything here.
        system_file_ = std::make_unique<test::ScopedEnv>("TIDECREST_KNOWN_HOSTS_SYSTEM",
                                                         system_known_hosts().string());
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, so sshd_ may be null here.
        if (HasFailure() && sshd_) std::cerr << "sshd log:\n" << sshd_->log();
    }

    ConnectionSettings password_login() const { return test::password_login(*sshd_); }
    // The fixture reached through itself as the jump host; the target is "localhost" as the
    // jump host resolves it.
    ConnectionSettings through_jump() const {
        // The port stays that of the fixture for both hops. Using "localhost" for the target gives
        // it another known-hosts name than the jump host, although both are the same server.
        ConnectionSettings s = password_login();
        s.host = "localhost";
        s.tunnel_enabled = true;
        s.tunnel_host = sshd_->host();
        s.tunnel_port = sshd_->port();
        s.tunnel_user = sshd_->user();
        s.tunnel_password = sshd_->password();
        return s;
    }
    fs::path known_hosts() const { return home_dir_.path() / ".ssh/known_hosts"; }
    fs::path system_known_hosts() const { return home_dir_.path() / "ssh_known_hosts"; }
    // The bracketed form is how known-hosts files name a host on a port other than 22. It is built
    // on each call because a restart of the server may change the port.
    std::string known_name() const { return "[127.0.0.1]:" + std::to_string(sshd_->port()); }

    // What the known-hosts files hold before a login, and what the login must give.
    struct FilesCase {
        const char* name;
        std::string user;    // the user's file
        std::string system;  // the machine's file
        std::string error;   // empty: the login works
        bool hash = false;   // run ssh-keygen -H over the user's file first, as HashKnownHosts does
        bool recorded = false;  // the host's ed25519 key is appended to the user's file
    };
    // Runs one password login per case. Both files are rewritten each time, so no case sees what
    // an earlier one recorded, and the user's file exists even when its text is empty.
    void expect_cases(const std::vector<FilesCase>& cases) {
        fs::create_directories(known_hosts().parent_path());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::ofstream(known_hosts(), std::ios::trunc) << c.user;
            std::ofstream(system_known_hosts(), std::ios::trunc) << c.system;
            if (c.hash) test::run_and_read("ssh-keygen -H -f '" + known_hosts().string() + "' 2>&1");
            // Taken after the hashing, which rewrites the file; c.user would no longer match it.
            const std::string before = read_file(known_hosts());
            auto session = make_ssh_session_with_optional_tunnel(password_login());
            if (c.error.empty()) {
                EXPECT_TRUE(session.ok()) << session.error().message();
            } else {
                // Stops the remaining cases too, as the assertion returns from this function;
                // reading the error needs a failed result.
                ASSERT_FALSE(session.ok());
                EXPECT_EQ(session.error().message(), c.error);
            }
            // The whole file is compared, so a login may add exactly one line or nothing at all. A
            // refused key must not be written down, or the next login would accept it.
            EXPECT_EQ(read_file(known_hosts()),
                      c.recorded ? before + known_name() + " " + sshd_->host_key() + "\n" : before);
            // The machine's file is read for checks but must stay untouched, even when a new host
            // is recorded.
            EXPECT_EQ(read_file(system_known_hosts()), c.system);
        }
    }
    // A public key line "kind AAAA…" of a new key pair.
    std::string new_public_key(const char* kind) const {
        const fs::path keys = home_dir_.path() / "keys";
        fs::create_directories(keys);
        // The counter keeps each file name new, for instance "other_ecdsa1" and then
        // "other_ecdsa2", so several keys of one kind can be made in a test.
        const std::string name = std::string("other_") + kind + std::to_string(++keys_made_);
        std::istringstream in(read_file(new_key(keys, kind, name.c_str()) + ".pub"));
        // Takes the first two fields and drops the trailing comment of the .pub line, giving the
        // form a known-hosts entry has after its host names.
        std::string type, blob;
        in >> type >> blob;
        return type + " " + blob;
    }

    static SshdFixture* sshd_;
    static std::string* start_error_;
    mutable int keys_made_ = 0;
    // Declared before the two guards below, so it is destroyed after them: the environment changes
    // end while the directory object still exists.
    test::TempDir home_dir_;
    std::unique_ptr<test::ScopedHome> home_;
    std::unique_ptr<test::ScopedEnv> system_file_;
};

SshdFixture* SshSessionTest::sshd_ = nullptr;
std::string* SshSessionTest::start_error_ = nullptr;

TEST_F(SshSessionTest, LoginsThatWork) {
    const fs::path keys = home_dir_.path() / "keys";
    fs::create_directories(keys);
    // Puts the authorized key below the test's home, so that "~/keys/id" can succeed only if "~"
    // is expanded to that home.
    fs::copy_file(sshd_->key_path(), keys / "id");
    // The password is a wrong one on purpose: the login cannot succeed by falling back to it.
    auto by_key = [&](std::string path) {
        auto s = password_login();
        s.auth_type = "key";
        s.password = "not used for key logins";
        s.key_path = std::move(path);
        return s;
    };
    // The login type is compared with case. "Key" is not "key", so the password is used and the
    // missing key file does not matter.
    auto capital_key = [&] {
        auto s = password_login();
        s.auth_type = "Key";
        s.key_path = "/nonexistent";
        return s;
    };
    // The same blank host is an error once the tunnel is enabled, as FailureTexts checks.
    auto ignored_tunnel = [&] {
        auto s = password_login();
        s.tunnel_host = "   ";
        s.tunnel_password = "x";
        return s;
    };
    struct Case {
        const char* name;
        ConnectionSettings settings;
    };
    for (const auto& c : std::vector<Case>{
             {"password", password_login()},
             {"key", by_key(sshd_->key_path())},
             {"key below ~/", by_key("~/keys/id")},
             {"\"Key\" is a password login", capital_key()},
             {"tunnel settings ignored while disabled", ignored_tunnel()},
             {"through a jump host, password on both", through_jump()},
         }) {
        // The account name printed by the remote side shows that the session carries commands,
        // beyond the login having been reported as good.
        auto session = make_ssh_session_with_optional_tunnel(c.settings);
        ASSERT_TRUE(session.ok()) << c.name << ": " << session.error().message();
        EXPECT_EQ(run_remote(session->get(), "id -un"), sshd_->user() + "\n") << c.name;
    }
}

TEST_F(SshSessionTest, FailureTexts) {
    // A valid key pair that is not handed to authorize_key, so the server has no reason to accept
    // it.
    const std::string other_key = new_key(home_dir_.path(), "ed25519", "other");
    // Starts from a login that works and changes what the case is about, so each failure has a
    // known cause.
    auto with = [&](auto change) {
        auto s = password_login();
        change(s);
        return s;
    };
    // Nothing listens there, so the connection is refused at once instead of running into a
    // timeout.
    const std::uint16_t refused_port = test::unused_port();
    struct Case {
        const char* name;
        ConnectionSettings settings;
        std::string text;
    };
    // The texts are compared whole, including libssh2's error number in brackets. A missing
    // password reads the same as a wrong one, while a missing key path has its own text. The blank
    // tunnel host case sets a user and the missing user case sets a host, so each tunnel check is
    // reached by itself.
    const std::vector<Case> cases = {
        {"wrong password", with([](auto& s) { s.password = "wrong"; }),
         "비밀번호 인증 실패: [Session(-18)] Authentication failed (username/password)"},
        {"no password", with([](auto& s) { s.password.reset(); }),
         "비밀번호 인증 실패: [Session(-18)] Authentication failed (username/password)"},
        {"key without a path", with([](auto& s) { s.auth_type = "key"; }), "키 파일 경로 없음"},
        {"key file missing", with([](auto& s) {
             s.auth_type = "key";
             s.key_path = "~/no/such/key";
         }),
         "키 인증 실패: [Session(-16)] Unable to extract public key from private key file: "
         "Unable to open private key file"},
        {"key not authorized", with([&](auto& s) {
             s.auth_type = "key";
             s.key_path = other_key;
         }),
         "키 인증 실패: [Session(-18)] Username/PublicKey combination invalid"},
        {"refused port", with([&](auto& s) { s.port = refused_port; }),
         "연결 실패: Connection refused (os error 111)"},
        {"tunnel host blank", with([](auto& s) {
             s.tunnel_enabled = true;
             s.tunnel_host = "   ";
             s.tunnel_user = "x";
         }),
         "SSH 터널 호스트가 필요합니다."},
        {"tunnel user missing", with([](auto& s) {
             s.tunnel_enabled = true;
             s.tunnel_host = "127.0.0.1";
         }),
         "SSH 터널 사용자명이 필요합니다."},
    };
    for (const auto& c : cases) {
        auto session = make_ssh_session_with_optional_tunnel(c.settings);
        ASSERT_FALSE(session.ok()) << c.name;
        EXPECT_EQ(session.error().message(), c.text) << c.name;
    }
}

TEST_F(SshSessionTest, UnresolvableHostGivesTheResolversText) {
    auto s = password_login();
    // The .invalid domain is reserved and never resolves. Which of the two texts below appears
    // depends on the machine: the first when the resolver can answer, the second when it cannot
    // reach a name server.
    s.host = "no-such-host.invalid";
    auto session = make_ssh_session_with_optional_tunnel(s);
    ASSERT_FALSE(session.ok());
    const auto& text = session.error().message();
    EXPECT_TRUE(text == "연결 실패: Name or service not known" ||
                text == "연결 실패: Temporary failure in name resolution")
        << text;
}

TEST_F(SshSessionTest, AnRsaKeyThatIsRefusedSaysWhy) {
    const std::string rsa = new_key(home_dir_.path(), "rsa", "rsa");
    // Authorizes the key first, so that a missing authorization cannot be the cause of the
    // refusal.
    ASSERT_TRUE(sshd_->authorize_key(read_file(rsa + ".pub")).ok());
    auto s = password_login();
    s.auth_type = "key";
    s.key_path = rsa;
    auto session = make_ssh_session_with_optional_tunnel(s);
    ASSERT_FALSE(session.ok());
    // libssh2's own text is the same as for the unauthorized ed25519 key in FailureTexts, which
    // gets no hint; the kind of key makes the difference.
    EXPECT_EQ(session.error().message(),
              std::string("키 인증 실패: [Session(-18)] Username/PublicKey combination invalid") +
                  ssh_texts::rsa_key_hint);
}

TEST_F(SshSessionTest, AnUnknownHostIsRecordedOnce) {
    // The user's own lines stay as they are, including the ones that are not host keys or that
    // nothing reads (markers, unknown kinds, damaged lines); the file lacks its final line feed.
    fs::create_directories(known_hosts().parent_path());
    // None of these lines decides about the fixture: they name other hosts, carry other keys, or
    // are no plain host keys. "@revoked *" does match every host, but with a key the server does
    // not have.
    const std::string users_own =
        "# my hosts\n"
        "example.org,93.184.216.34 " + sshd_->host_key() + "\n"
        "\t\n"
        "@cert-authority *.example.org " + sshd_->host_key() + " ca\n"
        "@revoked * " + new_public_key("ed25519") + "\n"
        "@unknown-marker * " + new_public_key("ed25519") + "\n"
        // "[127.0.0.1]:2222", hashed
        "|1|iY9tb42E5uxKZPY5l/vJEXLps9Y=|9qwdKn5A/GbKN5iwDg/ZY4cB+oo= " + new_public_key("ecdsa") + "\n"
        "example.net sk-ssh-ed25519@openssh.com AAAAGnNrLXNzaC1lZDI1NTE5QG9wZW5zc2guY29t\n"
        "old.example.org 1024 35 12345678901234567890\n"
        "example.com ssh-ed25519 not*base64  trailing words\r\n"
        "example.com,  spaced.example.com ssh-ed25519";
    std::ofstream(known_hosts()) << users_own;
    // The first login records the host and the second has to find that entry; a second copy would
    // break the comparison below.
    for (int i = 0; i < 2; ++i) {
        auto session = make_ssh_session_with_optional_tunnel(password_login());
        ASSERT_TRUE(session.ok()) << session.error().message();
    }
    // A line feed is added before the new entry. Without it the entry would be glued to the user's
    // unfinished last line and both would be damaged.
    EXPECT_EQ(read_file(known_hosts()),
              users_own + "\n" + known_name() + " " + sshd_->host_key() + "\n");
}

TEST_F(SshSessionTest, AChangedHostKeyIsRefused) {
    const fs::path keys = home_dir_.path() / "keys";
    fs::create_directories(keys);
    // The kind doubles as the file name, so this can be called once per kind within the test.
    auto public_key = [&](const char* kind) {
        std::istringstream in(read_file(new_key(keys, kind, kind) + ".pub"));
        std::string type, blob;
        in >> type >> blob;
        return type + " " + blob;
    };
    const std::string other_ed25519 = public_key("ed25519");
    const std::string ecdsa = public_key("ecdsa");
    struct Case {
        const char* name;
        std::string file;
        bool hash;  // run ssh-keygen -H over the file first, as HashKnownHosts does
    };
    // The last case puts two unreadable lines before the entry that matters: they must not end the
    // search, or the host would pass as unknown and its key would be recorded.
    for (const auto& c : std::vector<Case>{
             {"another key of the same kind", known_name() + " " + other_ed25519 + "\n", false},
             {"hashed entry", known_name() + " " + other_ed25519 + "\n", true},
             // Known only with a key of another kind: changed, not new.
             {"only another kind recorded", known_name() + " " + ecdsa + "\n", false},
             {"after a line libssh2 cannot read",
              "@revoked * ssh-rsa AAAA\nbad line\n" + known_name() + " " + other_ed25519 + "\n",
              false},
         }) {
        fs::create_directories(known_hosts().parent_path());
        std::ofstream(known_hosts()) << c.file;
        if (c.hash) test::run_and_read("ssh-keygen -H -f '" + known_hosts().string() + "' 2>&1");
        // Read after the optional hashing, so the later comparison covers just what the login did.
        const std::string before = read_file(known_hosts());
        auto session = make_ssh_session_with_optional_tunnel(password_login());
        ASSERT_FALSE(session.ok()) << c.name;
        EXPECT_EQ(session.error().message(), ssh_texts::host_key_changed(known_name(), known_hosts().string())) << c.name;
        EXPECT_NE(session.error().message().find(known_name()), std::string::npos) << c.name;
        // A refusal leaves the file alone. Had the offered key been added, a second attempt would
        // find it and go through.
        EXPECT_EQ(read_file(known_hosts()), before) << c.name;
    }
}

// The host is asked first for the kinds recorded for it, so a host recorded by its ECDSA key
// alone is checked against that key. libssh2 1.10 verifies RSA host keys only with SHA-1
// signatures ("ssh-rsa"), which OpenSSH no longer offers by default: a host recorded by RSA
// alone cannot be checked there and is refused with a text that says so.
TEST_F(SshSessionTest, AHostIsCheckedByTheKindsRecordedForIt) {
    // From here the shared server also has an ECDSA and an RSA host key beside its ed25519 one, so
    // the kind agreed on during the handshake decides which known-hosts line can match.
    ASSERT_TRUE(sshd_->add_host_key("ecdsa").ok());
    ASSERT_TRUE(sshd_->add_host_key("rsa").ok());
    const std::string name = known_name();
    const std::string user = known_hosts().string();
    const std::string ecdsa = name + " " + sshd_->host_key("ecdsa") + "\n";
    const std::string rsa = name + " " + sshd_->host_key("rsa") + "\n";
    // The fields after the name are the user's file, the machine's file, the expected error, and
    // the flags for hashing and recording. With both RSA and ECDSA recorded the login works,
    // because the ECDSA key can be checked. A wrong ECDSA key must read as changed, although the
    // server's ed25519 key would be unknown rather than wrong.
    expect_cases({
        {"its ECDSA key alone", ecdsa, "", ""},
        {"its ECDSA key alone, hashed", ecdsa, "", "", true},
        {"its ECDSA key in the machine's file", "", ecdsa, ""},
        {"its RSA and ECDSA keys", rsa + ecdsa, "", ""},
        {"another ECDSA key", name + " " + new_public_key("ecdsa") + "\n", "",
         ssh_texts::host_key_changed(name, user)},
        {"another ECDSA key, hashed", name + " " + new_public_key("ecdsa") + "\n", "",
         ssh_texts::host_key_changed(name, user), true},
        {"its RSA key alone", rsa, "", ssh_texts::host_key_only_rsa(name, user)},
        // Unknown hosts get ed25519 first, as before.
        {"nothing recorded", "", "", "", false, true},
    });
    // The restart may change the port, and with it the recorded name.
    ASSERT_TRUE(sshd_->set_host_key_algorithms("+ssh-rsa").ok());
    // Taken anew for the cases below; the name from before the restart could point to a port that
    // is no longer used.
    const std::string sha1_name = known_name();
    // With SHA-1 signatures on offer the RSA key can be checked after all. The right key passes,
    // and a wrong one is now reported as changed instead of as impossible to check.
    expect_cases({
        {"its RSA key alone, on a server that still offers SHA-1",
         sha1_name + " " + sshd_->host_key("rsa") + "\n", "", ""},
        {"another RSA key, on a server that still offers SHA-1",
         sha1_name + " " + new_public_key("rsa") + "\n", "",
         ssh_texts::host_key_changed(sha1_name, user)},
    });
}

TEST_F(SshSessionTest, RevokedKeysTheMachinesFileAndPatterns) {
    const std::string name = known_name();
    const std::string port = std::to_string(sshd_->port());
    const std::string user = known_hosts().string();
    const std::string system = system_known_hosts().string();
    const std::string own = name + " " + sshd_->host_key() + "\n";
    // The pattern "*" covers every host, so this line revokes the server's real key wherever it is
    // used.
    const std::string revoked = "@revoked * " + sshd_->host_key() + "\n";
    // A revocation wins over a matching entry, whether it stands in the other file or further down
    // in the same one, and the error names the file that holds the deciding line. A host found in
    // the machine's file alone is not copied to the user's. Where a line does not count for the
    // host, as with the negated pattern or the certificate authority, the host is unknown and gets
    // recorded.
    expect_cases({
        {"in the machine's file alone", "", own, ""},
        {"another key in the machine's file", "", name + " " + new_public_key("ed25519") + "\n",
         ssh_texts::host_key_changed(name, system)},
        {"revoked in the machine's file, known in the user's", own, revoked,
         ssh_texts::host_key_revoked(name, system)},
        {"revoked after being known in the same file", own + revoked, "",
         ssh_texts::host_key_revoked(name, user)},
        {"revoked for this host only", "@revoked " + name + " " + sshd_->host_key() + "\n", "",
         ssh_texts::host_key_revoked(name, user)},
        {"another key revoked", own + "@revoked * " + new_public_key("ed25519") + "\n", "", ""},
        {"in a list with wildcards", "example.org,[127.0.0.?]:" + port + " " + sshd_->host_key() + "\n",
         "", ""},
        {"excluded by a negated pattern",
         "[127.0.0.*]:" + port + ",!" + name + " " + sshd_->host_key() + "\n", "", "", false, true},
        {"a certificate authority is not a host key",
         "@cert-authority " + name + " " + sshd_->host_key() + "\n", "", "", false, true},
        {"the old numeric form", name + " 256 65537 12345\n", "", "", false, true},
    });
}

TEST_F(SshSessionTest, AKeyRecordedForPort22IsAnotherHost) {
    fs::create_directories(known_hosts().parent_path());
    const std::string other = new_key(home_dir_.path(), "ed25519", "k");
    std::istringstream in(read_file(other + ".pub"));
    std::string type, blob;
    in >> type >> blob;
    // A bare address stands for port 22. The key differs from the server's, so if this line
    // counted for the fixture's port the login would fail as a changed key.
    std::ofstream(known_hosts()) << "127.0.0.1 " << type << " " << blob << "\n";
    auto session = make_ssh_session_with_optional_tunnel(password_login());
    ASSERT_TRUE(session.ok()) << session.error().message();
    // The host was treated as new: its entry is appended under the bracketed name, after the line
    // for port 22.
    EXPECT_EQ(lines_of(read_file(known_hosts())).back(), known_name() + " " + sshd_->host_key());
}

TEST_F(SshSessionTest, JumpHostFailures) {
    // Here the target's password is still right, so the failure comes from the first hop. Its text
    // carries a tunnel prefix in front of the usual login error.
    auto wrong_jump_password = through_jump();
    wrong_jump_password.tunnel_password = "wrong";
    auto session = make_ssh_session_with_optional_tunnel(wrong_jump_password);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error().message(),
              "터널 연결 실패: 비밀번호 인증 실패: [Session(-18)] Authentication failed "
              "(username/password)");

    // The jump host cannot reach the target: the forwarder closes the tunnel and the target's
    // handshake fails.
    auto closed_target = through_jump();
    closed_target.port = 1;
    session = make_ssh_session_with_optional_tunnel(closed_target);
    // Just the beginning is compared, because the libssh2 error number depends on how the closed
    // tunnel is noticed.
    ASSERT_FALSE(session.ok());
    EXPECT_TRUE(session.error().message().starts_with("핸드셰이크 실패: [Session(-"))
        << session.error().message();

    // The jump login works this time, and the target's error comes without the tunnel prefix. That
    // is how a user can tell which of the two passwords was wrong.
    auto wrong_target_password = through_jump();
    wrong_target_password.password = "wrong";
    session = make_ssh_session_with_optional_tunnel(wrong_target_password);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error().message(),
              "비밀번호 인증 실패: [Session(-18)] Authentication failed (username/password)");
}

TEST_F(SshSessionTest, JumpHostAndTargetAreBothRecorded) {
    auto session = make_ssh_session_with_optional_tunnel(through_jump());
    ASSERT_TRUE(session.ok()) << session.error().message();
    const auto port = std::to_string(sshd_->port());
    // The jump host comes first, since the target can be reached only after that login. The target
    // is recorded under the name from the settings, "localhost", and not under some local address
    // of the tunnel.
    EXPECT_EQ(lines_of(read_file(known_hosts())),
              (std::vector<std::string>{"[127.0.0.1]:" + port + " " + sshd_->host_key(),
                                        "[localhost]:" + port + " " + sshd_->host_key()}));
}

// Through the tunnel, `cat` echoes 16 MiB back while we keep sending: the forwarder must move
// both directions at once, or the windows fill and everything stops.
TEST_F(SshSessionTest, TheTunnelCarriesBothDirectionsAtOnce) {
    auto session = make_ssh_session_with_optional_tunnel(through_jump());
    ASSERT_TRUE(session.ok()) << session.error().message();
    // A tunnel built on a local forwarded port would show up here and could be used by other
    // processes on the machine.
    EXPECT_EQ(listening_sockets(), 0) << "the tunnel must not listen for connections";

    LIBSSH2_SESSION* s = session->get();
    ChannelHandle ch(libssh2_channel_open_session(s));
    ASSERT_TRUE(ch) << ssh_texts::session_error(s);
    ASSERT_EQ(libssh2_channel_exec(ch.get(), "cat"), 0);
    // One thread has to alternate between writing and reading. A blocking write could wait for
    // window space that the other side frees only after we have read its echo.
    libssh2_session_set_blocking(s, 0);

    std::string sent(16 << 20, '\0');
    // A fixed seed gives the same bytes on every run, and varied data shows lost, repeated or
    // reordered pieces that a uniform buffer would hide.
    std::mt19937 rng(5);
    for (auto& c : sent) c = static_cast<char>(rng());
    std::string received;
    std::size_t written = 0;
    bool eof_sent = false;
    // libssh2 wants a call that stopped half-way through sending a packet repeated before any
    // other call sends (the forwarder follows the same rule).
    enum { none, write, read } half_sent = none;
    // Called after a call returned EAGAIN. If libssh2 still has bytes to send, that call is
    // remembered and the loop skips the other one until it is repeated. If it waits for input
    // alone, the mark is lifted. A read can be the one that is stuck, since it may send window
    // updates.
    auto stopped = [&](auto call) {
        const bool outbound = libssh2_session_block_directions(s) & LIBSSH2_SESSION_BLOCK_OUTBOUND;
        if (outbound)
            half_sent = call;
        else if (half_sent == call)
            half_sent = none;
    };
    auto last_progress = std::chrono::steady_clock::now();
    char buf[65536];
    while (received.size() < sent.size()) {
        bool moved = false;
        // Once all data is written the same branch sends the end-of-file mark instead. On EAGAIN
        // neither `written` nor the buffer changes, so the next round repeats the call with the
        // same arguments, as libssh2 requires.
        if (half_sent != read && !eof_sent) {
            const ssize_t n =
                written < sent.size()
                    ? libssh2_channel_write(ch.get(), sent.data() + written,
                                            std::min<std::size_t>(sent.size() - written, 1 << 18))
                    : libssh2_channel_send_eof(ch.get());
            if (n == LIBSSH2_ERROR_EAGAIN) {
                stopped(write);
            } else {
                ASSERT_GE(n, 0) << ssh_texts::session_error(s);
                half_sent = none;
                // Must come before `written` grows. The write that finishes the data still sees a
                // smaller count here, so the flag is set only in the later round that really sent
                // the end-of-file mark.
                if (written == sent.size()) eof_sent = true;
                written += n;
                moved = moved || n > 0;
            }
        }
        // Skipped while a write is stuck half-way, so that no window update is sent in the middle
        // of its packet.
        if (half_sent != write) {
            const ssize_t n = libssh2_channel_read(ch.get(), buf, sizeof buf);
            if (n == LIBSSH2_ERROR_EAGAIN) {
                stopped(read);
            } else {
                ASSERT_GE(n, 0) << ssh_texts::session_error(s);
                half_sent = none;
                received.append(buf, n);
                moved = moved || n > 0;
            }
        }
        // Tries again at once without polling: libssh2 may already hold decrypted data that the
        // socket no longer shows as readable.
        if (moved) {
            last_progress = std::chrono::steady_clock::now();
            continue;
        }
        // The time runs from the last byte moved, not from the start, so a slow machine passes
        // while a real standstill ends the test.
        ASSERT_LT(std::chrono::steady_clock::now() - last_progress, test::kPatience)
            << "stalled after " << written << " bytes sent and " << received.size() << " received";
        pollfd p{session->socket(), POLLIN, 0};
        // Waits for room to write just when a packet is stuck. An idle socket is nearly always
        // writable, so asking for that every time would turn the loop into a busy one. A write
        // held up by a full window waits for input, namely the window update.
        if (half_sent != none) p.events = POLLOUT;
        poll(&p, 1, 100);
    }
    // Compares inside EXPECT_TRUE, so a mismatch does not print two strings of 16 MiB.
    EXPECT_TRUE(received == sent) << "the bytes came back changed";
    // Back to blocking mode before the channel and session are cleaned up, as closing them may
    // need several packets.
    libssh2_session_set_blocking(s, 1);
}

TEST_F(SshSessionTest, TunnelledSessionsLeaveNothingBehind) {
    // The forwarder of the last test's tunnel ends once it sees its connections closed.
    ASSERT_TRUE(test::eventually([] { return test::thread_count() == 0; }));
    // One session first, so that libssh2's and OpenSSL's one-time set-up is not counted.
    const int threads = test::thread_count();
    { ASSERT_TRUE(make_ssh_session_with_optional_tunnel(through_jump()).ok()); }
    // The session is gone at the end of its block, but the forwarder thread ends a little later,
    // so the count is waited for.
    ASSERT_TRUE(test::eventually([&] { return test::thread_count() == threads; }));
    // Counted after the forwarder has ended; any descriptors it still held would otherwise raise
    // the baseline and hide a leak.
    const int fds = test::open_fd_count();
    // Each session is closed at the end of its round, so a forwarder left over from an earlier
    // round would push the count above one extra thread and keep it there.
    for (int i = 0; i < 5; ++i) {
        auto session = make_ssh_session_with_optional_tunnel(through_jump());
        ASSERT_TRUE(session.ok()) << session.error().message();
        // A new thread takes its name a moment after it starts.
        EXPECT_TRUE(test::eventually([&] { return test::thread_count() == threads + 1; }))
            << test::thread_count() << " threads of ours, " << threads << " before: one forwarder per tunnel";
    }
    // The jump login succeeds and the target's handshake fails, so the tunnel is already running
    // when the call gives up and must be taken down on that path too.
    auto failed = through_jump();
    failed.port = 1;
    EXPECT_FALSE(make_ssh_session_with_optional_tunnel(failed).ok());
    EXPECT_TRUE(test::eventually([&] { return test::thread_count() == threads; }));
    // Checked after the threads are gone, against the count from before the five sessions and the
    // failed one.
    EXPECT_TRUE(test::eventually([&] { return test::open_fd_count() == fds; }))
        << test::open_fd_count() << " descriptors open, " << fds << " before";
}

}  // namespace
}  // namespace tc
