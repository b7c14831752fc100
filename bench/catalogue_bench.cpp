// The three whole-catalogue listings through the bridge, beside the sqlite3 shell running the same
// SELECT with -json on the same file in the same run.
//
// Catalogue: 10,000 servers in 200 groups, each server with a password and a jump-host password,
// 2 extra users with passwords and 1 service with one related server. Every password is stored
// protected, so our figures include decrypting all 30,000 of them; the shell prints them as stored.
// Each figure is the median of several runs: request text in, reply text out for the bridge;
// process start to end of output for the shell.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "catalogue/db_state.h"
#include "catalogue/listing_sql.h"
#include "catalogue/schema.h"
#include "catalogue/sqlite.h"
#include "common/unique_fd.h"
#include "host/bridge.h"
#include "host/command_table.h"
#include "host/executor.h"
#include "host/managed_state.h"

extern char** environ;

namespace tc {
namespace {

constexpr int kGroups = 200;
constexpr int kServers = 10'000;
constexpr int kRuns = 7;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "catalogue_bench: %s\n", what.c_str());
    std::exit(1);
}

template <class T>
T must(Result<T> r, const char* what) {
    if (!r) die(std::string(what) + ": " + r.error().message());
    return std::move(r).value();
}

void must(Status st, const char* what) {
    if (!st) die(std::string(what) + ": " + st.error().message());
}

std::string protect(DbState& state, const std::string& clear) {
    return must(state.credentials().protect(clear), "protect");
}

void fill(DbState& state) {
    // Protected before the lock, as the commands do; written in one transaction, as a restore
    // would.
    std::vector<std::string> passwords;
    for (int i = 0; i < kServers * 4; ++i)
        passwords.push_back(protect(state, "password-" + std::to_string(i)));

    state.with([&](Db& db) {
        auto tx = must(Transaction::begin(db), "begin");
        for (int g = 1; g <= kGroups; ++g) {
            must(db.run("INSERT INTO groups (name) VALUES (?1)", "group-" + std::to_string(g)),
                 "group");
        }
        for (int s = 0; s < kServers; ++s) {
            const std::string n = std::to_string(s);
            const std::int64_t group = s % kGroups + 1;
            must(db.run("INSERT INTO servers (name, host, port, user, auth_type, password, "
                        "key_path, group_id, "
                        "tunnel_enabled, tunnel_host, tunnel_port, tunnel_user, tunnel_auth_type, "
                        "tunnel_password) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                        "?12, ?13, ?14)",
                        "server-" + n, "10.0." + n + ".1", std::int64_t{22}, std::string("deploy"),
                        std::string("password"), passwords[s * 4], std::string("~/.ssh/id_ed25519"),
                        group, std::int64_t{1}, std::string("jump.example"), std::int64_t{2222},
                        std::string("hop"), std::string("password"), passwords[s * 4 + 1]),
                 "server");
        }
        // The seeded "localhost" holds id 1; the servers above follow it.
        for (int s = 0; s < kServers; ++s) {
            const std::int64_t id = s + 2;
            for (int u = 0; u < 2; ++u) {
                must(
                    db.run("INSERT INTO server_users (server_id, label, user, auth_type, password) "
                           "VALUES (?1, ?2, ?3, ?4, ?5)",
                           id, "user-" + std::to_string(u), std::string("ops"),
                           std::string("password"), passwords[s * 4 + 2 + u]),
                    "server user");
            }
            must(db.run("INSERT INTO services (server_id, name, service_type, url, host, port, "
                        "username, notes) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                        id, "service-" + std::to_string(s), std::string("web"),
                        std::string("https://svc.example/"), std::string("svc.example"),
                        std::int64_t{443}, std::string("admin"), std::string("notes")),
                 "service");
            must(db.run(
                     "INSERT INTO service_related_servers (service_id, server_id) VALUES (?1, ?2)",
                     db.last_insert_rowid(), std::int64_t{(s + 1) % kServers + 2}),
                 "link");
        }
        must(tx.commit(), "commit");
    });
}

double median_ms(const std::function<std::size_t()>& run, std::size_t& bytes) {
    std::vector<double> ms;
    bytes = run();  // warm-up: caches and the key
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        bytes = run();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Runs the sqlite3 shell on `file` and reads all of its output.
std::size_t shell_json(const std::filesystem::path& file, const char* sql) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) die("pipe");
    UniqueFd read_end(fds[0]), write_end(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>("-json"),
                    const_cast<char*>(path.c_str()), const_cast<char*>(sql), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) die("cannot start sqlite3 (scripts/setup installs it)");
    write_end.reset();
    std::size_t total = 0;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) die("read");
        total += static_cast<std::size_t>(n);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("sqlite3 failed");
    return total;
}

}  // namespace
}  // namespace tc

int main() {
    using namespace tc;
    // The key goes to a key file in the scratch folder, never to the user's keyring.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "tc-catbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) die("mkdtemp");
    const std::filesystem::path dir = pattern;
    const auto file = dir / "servers.db";

    Db db = must(open_catalogue(file), "open");
    must(init_db(db), "init_db");
    DbState state(std::move(db), dir);
    fill(state);

    ManagedState held;
    held.put(state);
    Executor executor(1);
    Bridge bridge(command_table(), held, executor);

    struct Listing {
        const char* command;
        std::string sql;
    };
    const Listing listings[] = {
        {"db_get_servers", listing_sql::servers()},
        {"db_get_all_server_users", listing_sql::server_users()},
        {"db_get_all_services", listing_sql::all_services()},
    };
    std::printf(
        "catalogue: %d servers in %d groups, %d server users, %d services (median of %d runs)\n",
        kServers, kGroups, kServers * 2, kServers, kRuns);
    std::printf("%-26s %12s %12s %8s %14s %14s\n", "command", "bridge ms", "sqlite3 ms", "ratio",
                "reply bytes", "shell bytes");
    bool failed = false;
    for (const Listing& l : listings) {
        const std::string request =
            std::string(R"({"invoke":")") + l.command + R"(","id":1,"args":{}})";
        std::size_t ours_bytes = 0;
        const double ours = median_ms(
            [&] {
                // Listings run on the executor and answer through the main loop.
                std::optional<std::string> reply;
                bridge.handle(request, 1, [&](std::string r) { reply = std::move(r); });
                while (!reply) g_main_context_iteration(nullptr, TRUE);
                if (!reply->starts_with(R"({"id":1,"ok":)")) {
                    std::fprintf(stderr, "%s failed: %.200s\n", l.command, reply->c_str());
                    failed = true;
                }
                return reply->size();
            },
            ours_bytes);
        std::size_t shell_bytes = 0;
        const double shell =
            median_ms([&] { return shell_json(file, l.sql.c_str()); }, shell_bytes);
        std::printf("%-26s %12.1f %12.1f %7.2fx %14zu %14zu\n", l.command, ours, shell,
                    ours / shell, ours_bytes, shell_bytes);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return failed ? 1 : 0;
}
