// Protection of the password columns: the cipher, and where its key comes from.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "catalogue/credentials.h"
#include "catalogue/key_store.h"
#include "catalogue/server_commands.h"
#include "catalogue_fixture.h"
#include "common/unique_fd.h"

namespace tc::test {
namespace {

CredentialKey key_of(unsigned char fill) {
    CredentialKey k;
    k.fill(fill);
    return k;
}

CredentialCipher::KeyLoader fixed_key(unsigned char fill) {
    return [fill]() -> Result<CredentialKey> { return key_of(fill); };
}

constexpr char unreadable_prefix[] = "저장된 비밀번호를 복호화할 수 없습니다: ";

TEST(CredentialCipher, ProtectedValuesReadBackAndHideTheText) {
    CredentialCipher cipher(fixed_key(7));
    const std::string cases[] = {"", "hunter2", "비밀번호 pässwörd ✓",
                                 std::string("nul\0inside", 10), std::string(1 << 20, 'p')};
    for (const std::string& clear : cases) {
        auto stored = cipher.protect(clear);
        ASSERT_TRUE(stored) << stored.error().message();
        EXPECT_TRUE(stored->starts_with("tc1:"));
        if (clear.size() >= 4) {
            EXPECT_EQ(stored->find(clear), std::string::npos);
        }
        auto again = cipher.protect(clear);
        EXPECT_NE(*stored, *again) << "each value gets its own nonce";

        auto revealed = cipher.reveal(*stored);
        ASSERT_TRUE(revealed) << revealed.error().message();
        EXPECT_EQ(*revealed, clear);
    }
}

TEST(CredentialCipher, PlainValuesOfOlderFilesAndNullPassThrough) {
    CredentialCipher cipher([]() -> Result<CredentialKey> { return fail("no key here"); });
    EXPECT_EQ(*cipher.reveal("old-secret"), "old-secret");
    EXPECT_EQ(*cipher.reveal(""), "");
    EXPECT_EQ(*cipher.reveal_column(std::nullopt), std::nullopt);
    EXPECT_EQ(*cipher.protect_column(std::nullopt), std::nullopt);
}

TEST(CredentialCipher, DamagedOrForeignValuesAreErrorsNotText) {
    CredentialCipher cipher(fixed_key(7));
    const std::string good = *cipher.protect("hunter2");
    std::string flipped = good;
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const std::string foreign = *CredentialCipher(fixed_key(8)).protect("hunter2");

    struct Case {
        const char* what;
        std::string stored;
        std::string reason;
    };
    const Case cases[] = {
        {"one character changed", flipped,
         "it was protected with another key, or the stored value is damaged"},
        {"another key", foreign,
         "it was protected with another key, or the stored value is damaged"},
        {"tag cut short", good.substr(0, good.size() - 4),
         "it was protected with another key, or the stored value is damaged"},
        {"not whole base64", good.substr(0, 21), "the stored value is not base64 text"},
        {"no room for nonce and tag", "tc1:AAAA", "the stored value is too short"},
        {"not base64", "tc1:!!!!", "the stored value is not base64 text"},
        {"prefix only", "tc1:", "the stored value is too short"},
    };
    for (const Case& c : cases) {
        auto r = cipher.reveal(c.stored);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().message(), unreadable_prefix + c.reason) << c.what;
    }
}

TEST(CredentialCipher, AsksForTheKeyOnlyWhenAValueNeedsIt) {
    int asked = 0;
    bool available = false;
    CredentialCipher cipher([&]() -> Result<CredentialKey> {
        ++asked;
        if (!available) return fail("keyring locked");
        return key_of(1);
    });
    ASSERT_TRUE(cipher.reveal("plain"));
    EXPECT_EQ(asked, 0);

    auto refused = cipher.protect("x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "비밀번호 암호화 키를 준비할 수 없습니다: keyring locked");

    available = true;
    ASSERT_TRUE(cipher.protect("x"));
    ASSERT_TRUE(cipher.protect("y"));
    EXPECT_EQ(asked, 2) << "a failure is tried again, a success is kept";
}

class KeyFileTest : public ::testing::Test {
  protected:
    void SetUp() override { without_session_bus(); }
    TempDir dir_;
};

TEST_F(KeyFileTest, WithoutSecretServiceTheKeyGoesToAPrivateFileAndIsReused) {
    auto first = load_or_create_key(dir_.path());
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->home, KeyHome::key_file);

    struct stat st {};
    ASSERT_EQ(::stat(key_file_path(dir_.path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    auto second = load_or_create_key(dir_.path());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->key, first->key);
}

TEST_F(KeyFileTest, AKeyFileThatCannotServeIsAnErrorAndIsNotReplaced) {
    const auto file = key_file_path(dir_.path());
    std::ofstream(file) << "short";
    auto r = load_or_create_key(dir_.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "key file " + file.string() + ": the key file does not hold a 32-byte key");
    EXPECT_EQ(file_bytes(file), "short");
}

// A bus that accepts the connection and then never answers, as a hung keyring would.
TEST_F(KeyFileTest, ASilentSecretServiceDoesNotHoldUpTheKey) {
    const auto socket_path = dir_.path() / "silent-bus";
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_path.string()).c_str(), 1);

    auto r = load_or_create_key(dir_.path(), KeyCreation::allowed, std::chrono::milliseconds(200));
    without_session_bus();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->home, KeyHome::key_file);
    EXPECT_TRUE(std::filesystem::exists(key_file_path(dir_.path())));
}

// Two starts of the program on one folder: what the first protected, the second reads.
TEST_F(CatalogueTest, PasswordsSurviveARestartThroughTheKeyFile) {
    EXPECT_FALSE(std::filesystem::exists(key_file_path(dir_.path())))
        << "start-up must not need the key";
    Server in;
    in.name = "box";
    in.host = "h";
    in.user = "u";
    in.auth_type = "password";
    in.password = "s3cret";
    ASSERT_TRUE(db_add_server(state(), in));
    start();
    auto servers = db_get_servers(state());
    ASSERT_TRUE(servers) << servers.error().message();
    ASSERT_EQ(servers->front().name, "box");
    EXPECT_EQ(servers->front().password, "s3cret");
}

// The key is away (a keyring that did not answer this time, say) while passwords protected with
// it are stored: no new key may replace it, or those passwords would be lost for good.
TEST_F(CatalogueTest, NoNewKeyIsMadeWhileProtectedPasswordsAreStored) {
    Server in;
    in.name = "box";
    in.host = "h";
    in.user = "u";
    in.auth_type = "password";
    in.password = "s3cret";
    ASSERT_TRUE(db_add_server(state(), in));
    const auto key_file = key_file_path(dir_.path());
    const std::string key = file_bytes(key_file);
    std::filesystem::remove(key_file);
    start();

    const std::string why =
        "the key of the passwords already stored was not found, and a new one would make them "
        "unreadable: ";
    const std::string refusal = "비밀번호 암호화 키를 준비할 수 없습니다: " + why;
    // The catalogue still lists; the password that needs the key is flagged, and why is told.
    auto listed = db_get_servers(state());
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_EQ(listed->front().password, std::nullopt);
    EXPECT_TRUE(listed->front().password_unreadable);
    const auto problem = state().key_problem();
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->starts_with(why)) << *problem;
    const std::string servers_before = sql_value("SELECT count(*) FROM servers");
    auto added = db_add_server(state(), in);
    ASSERT_FALSE(added);
    EXPECT_TRUE(added.error().message().starts_with(refusal)) << added.error().message();
    EXPECT_EQ(sql_value("SELECT count(*) FROM servers"), servers_before);
    EXPECT_FALSE(std::filesystem::exists(key_file));

    // Once the key is back, the next command finds it.
    std::ofstream(key_file, std::ios::binary) << key;
    auto again = db_get_servers(state());
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->front().password, "s3cret");
    EXPECT_FALSE(again->front().password_unreadable);
    EXPECT_EQ(state().key_problem(), std::nullopt);
}

bool on_path(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run_and_read(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    return out;
}

// The real path of a desktop: a session bus with an unlocked keyring, all private to the test
// (own HOME, runtime and data folders), so the developer's own keyring is never touched.
TEST(SecretService, KeepsTheKeyAndNoKeyFileIsWritten) {
    if (!on_path("dbus-run-session") || !on_path("gnome-keyring-daemon")) {
        GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon (scripts/setup installs "
                        "dbus and gnome-keyring)";
    }
    TempDir home;
    const auto runtime = home.path() / "run";
    const auto first = home.path() / "first";
    const auto second = home.path() / "second";
    for (const auto& d : {runtime, first, second}) std::filesystem::create_directory(d);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

    // The probe runs twice on one folder (the key must come back) and once on another (its own
    // key). The daemon keeps writing to the stderr it started with, where its messages would run
    // into the probe's lines, so it gets none.
    const std::string script =
        "echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 && "
        "\"$0\" \"$1\" && \"$0\" \"$1\" && \"$0\" \"$2\"";
    const std::string command = "env -u DBUS_SESSION_BUS_ADDRESS HOME=" + home.path().string() +
                                " XDG_RUNTIME_DIR=" + runtime.string() +
                                " XDG_DATA_HOME=" + (home.path() / "share").string() +
                                " dbus-run-session -- sh -c '" + script + "' " + TC_KEY_PROBE +
                                " " + first.string() + " " + second.string() + " 2>&1";
    const std::string out = run_and_read(command);

    // The bus daemon may add warnings of its own, and a keyring daemon it starts on demand
    // writes to the bus daemon's stderr without ending its line ("discover_other_daemon: 1"),
    // so a probe's answer is taken from wherever it starts in its line.
    std::istringstream lines(out);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        for (const char* marker : {"secret-service ", "key-file "}) {
            if (const auto at = line.find(marker); at != std::string::npos) {
                found.push_back(line.substr(at));
                break;
            }
        }
    }
    ASSERT_EQ(found.size(), 3u) << out;
    const std::string &a = found[0], &b = found[1], &c = found[2];
    ASSERT_TRUE(a.starts_with("secret-service ")) << out;
    EXPECT_EQ(a, b) << "the second run finds the stored key";
    EXPECT_TRUE(c.starts_with("secret-service ")) << out;
    EXPECT_NE(c, a) << "another data folder has its own key";
    EXPECT_FALSE(std::filesystem::exists(key_file_path(first)));
    EXPECT_FALSE(std::filesystem::exists(key_file_path(second)));
}

}  // namespace
}  // namespace tc::test
