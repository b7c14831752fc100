// What a terminal runs, as pure functions: the ssh argument list, shell quoting, the jump-host
// settings and the passwords queued for prompts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ssh/ssh_command_line.h"
#include "ssh/ssh_session.h"

namespace tc {
namespace {

TEST(ShellQuote, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const auto& c : std::vector<Case>{
             {"", ""},
             {"plain-user_1.2@host:/x", "plain-user_1.2@host:/x"},
             {"with space", "'with space'"},
             {"it's", "'it'\\''s'"},
             {"$(reboot)", "'$(reboot)'"},
             {"a;b|c&d", "'a;b|c&d'"},
             {"~/keys/id", "'~/keys/id'"},
             {"-oProxyCommand=x", "'-oProxyCommand=x'"},
             {"-p", "-p"},
             {"한글", "'한글'"},
             {"''", "''\\'''\\'''"},
         }) {
        EXPECT_EQ(shell_quote(c.in), c.out) << c.in;
    }
}

TEST(RequireTunnelEndpoint, Table) {
    using O = std::optional<std::string>;
    struct Case {
        O host;
        std::optional<std::uint16_t> port;
        O user;
        std::optional<TunnelEndpoint> endpoint;
        const char* error;
    };
    for (const auto& c : std::vector<Case>{
             {"jump", 2200, "me", TunnelEndpoint{"jump", 2200, "me"}, ""},
             {"  jump\t", std::nullopt, "\nme ", TunnelEndpoint{"jump", 22, "me"}, ""},
             // The ideographic space of Korean input and a pasted no-break space are white
             // space too.
             {"\u3000jump\u00a0", 0, "me", TunnelEndpoint{"jump", 0, "me"}, ""},
             {std::nullopt, 22, "me", std::nullopt, "SSH 터널 호스트가 필요합니다."},
             {"   ", 22, "me", std::nullopt, "SSH 터널 호스트가 필요합니다."},
             {"jump", 22, std::nullopt, std::nullopt, "SSH 터널 사용자명이 필요합니다."},
             {"jump", 22, " \t", std::nullopt, "SSH 터널 사용자명이 필요합니다."},
             // Host is checked first.
             {"", 22, "", std::nullopt, "SSH 터널 호스트가 필요합니다."},
         }) {
        auto r = require_tunnel_endpoint(c.host, c.port, c.user);
        if (c.endpoint) {
            ASSERT_TRUE(r.ok()) << r.error().message();
            EXPECT_EQ(*r, *c.endpoint);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

ConnectionSettings server(std::string host = "srv.example", std::string user = "alice") {
    ConnectionSettings s;
    s.host = std::move(host);
    s.port = 2222;
    s.user = std::move(user);
    s.auth_type = "password";
    s.password = "pw";
    return s;
}

ConnectionSettings with_jump(ConnectionSettings s, const char* auth,
                             std::optional<std::string> key) {
    s.tunnel_enabled = true;
    s.tunnel_host = " jump.example ";
    s.tunnel_port = 2200;
    s.tunnel_user = "hop";
    if (auth) s.tunnel_auth_type = auth;
    s.tunnel_password = "jpw";
    s.tunnel_key_path = std::move(key);
    return s;
}

TEST(SshArguments, Table) {
    ASSERT_EQ(setenv("HOME", "/home/me", 1), 0);
    const std::vector<std::string> head = {
        "-t", "-p", "2222", "-o", "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=10"};
    const std::string remote =
        "echo $$ > ~/.tidecrest_7.pid 2>/dev/null; cat /run/motd.dynamic /etc/motd 2>/dev/null; "
        "exec \"${SHELL:-/bin/sh}\" -l";
    auto key_login = [] {
        auto s = server();
        s.auth_type = "key";
        s.key_path = "~/.ssh/id_ed25519";
        return s;
    };
    auto key_without_path = [] {
        auto s = server();
        s.auth_type = "key";
        return s;
    };
    auto capital_key = [] {
        auto s = server();
        s.auth_type = "Key";
        s.key_path = "/k";
        return s;
    };
    auto ignored_tunnel = [] {
        auto s = with_jump(server(), "key", "/k");
        s.tunnel_enabled = false;
        return s;
    };
    struct Case {
        const char* name;
        ConnectionSettings settings;
        std::vector<std::string> middle;  // between the common head and "--"
        std::string destination;
    };
    const std::vector<Case> cases = {
        {"direct password", server(), {}, "alice@srv.example"},
        {"key", key_login(), {"-i", "/home/me/.ssh/id_ed25519"}, "alice@srv.example"},
        {"key without a path uses the client's own identities",
         key_without_path(),
         {},
         "alice@srv.example"},
        {"\"Key\" is not key authentication", capital_key(), {}, "alice@srv.example"},
        {"jump by password",
         with_jump(server(), "password", std::nullopt),
         {"-J", "hop@jump.example:2200"},
         "alice@srv.example"},
        {"jump with no auth type is a password jump",
         with_jump(server(), nullptr, std::nullopt),
         {"-J", "hop@jump.example:2200"},
         "alice@srv.example"},
        {"jump by key, key path from ~/",
         with_jump(server(), "key", "~/keys/jump key"),
         {"-o",
          "ProxyCommand=ssh -i '/home/me/keys/jump key' -p 2200 -W %h:%p -o "
          "StrictHostKeyChecking=accept-new -- hop@jump.example"},
         "alice@srv.example"},
        {"jump by key without a key path",
         with_jump(server(), "key", std::nullopt),
         {"-o",
          "ProxyCommand=ssh -p 2200 -W %h:%p -o StrictHostKeyChecking=accept-new -- "
          "hop@jump.example"},
         "alice@srv.example"},
        {"tunnel settings ignored when disabled", ignored_tunnel(), {}, "alice@srv.example"},
        {"user and host beginning with -",
         server("-oProxyCommand=x", "-lroot"),
         {},
         "-lroot@-oProxyCommand=x"},
        {"localhost in capitals is remote", server("LOCALHOST"), {}, "alice@LOCALHOST"},
    };
    for (const auto& c : cases) {
        auto args = ssh_arguments(7, c.settings);
        ASSERT_TRUE(args.ok()) << c.name << ": " << args.error().message();
        std::vector<std::string> want = head;
        want.insert(want.end(), c.middle.begin(), c.middle.end());
        want.insert(want.end(), {"--", c.destination, remote});
        EXPECT_EQ(*args, want) << c.name;
    }
}

TEST(SshArguments, OddJumpUserAndHostAreQuotedInTheProxyCommand) {
    auto s = with_jump(server(), "key", std::nullopt);
    s.tunnel_user = "o'brien";
    s.tunnel_host = "jump host;rm -rf ~";
    auto args = ssh_arguments(1, s);
    ASSERT_TRUE(args.ok());
    EXPECT_EQ((*args)[8],
              "ProxyCommand=ssh -p 2200 -W %h:%p -o StrictHostKeyChecking=accept-new -- "
              "'o'\\''brien'@'jump host;rm -rf ~'");
}

TEST(SshArguments, JumpSettingsThatNameNoEndpointFailBeforeAnythingStarts) {
    auto s = with_jump(server(), "password", std::nullopt);
    s.tunnel_host = " ";
    auto args = ssh_arguments(1, s);
    ASSERT_FALSE(args.ok());
    EXPECT_EQ(args.error().message(), "SSH 터널 호스트가 필요합니다.");
    auto program = terminal_program(1, s);
    ASSERT_FALSE(program.ok());
    EXPECT_EQ(program.error().message(), "SSH 터널 호스트가 필요합니다.");
}

TEST(TerminalProgram, LocalHostsRunTheUsersShellWithNoArguments) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        auto s = with_jump(server(host), "password", std::nullopt);
        s.tunnel_host = " ";  // not even looked at
        auto program = terminal_program(3, s);
        ASSERT_TRUE(program.ok()) << host;
        EXPECT_NE(program->program, "ssh") << host;
        EXPECT_EQ(program->program.front(), '/') << host;
        EXPECT_TRUE(program->args.empty()) << host;
    }
    for (const char* host : {"LOCALHOST", "127.0.0.2", "::1", "localhost.localdomain"}) {
        auto program = terminal_program(3, server(host));
        ASSERT_TRUE(program.ok()) << host;
        EXPECT_EQ(program->program, "ssh") << host;
    }
}

TEST(TerminalPasswords, Table) {
    auto key_server = [] {
        auto s = server();
        s.auth_type = "key";
        return s;
    };
    auto empty_password = [] {
        auto s = server();
        s.password = "";
        return s;
    };
    auto no_tunnel_password = [] {
        auto s = with_jump(server(), "password", std::nullopt);
        s.tunnel_password.reset();
        return s;
    };
    auto disabled_jump = [] {
        auto s = with_jump(server(), "password", std::nullopt);
        s.tunnel_enabled = false;
        return s;
    };
    struct Case {
        const char* name;
        ConnectionSettings settings;
        std::deque<std::string> queue;
    };
    const std::vector<Case> cases = {
        {"password login", server(), {"pw"}},
        {"key login", key_server(), {}},
        {"empty password", empty_password(), {}},
        {"jump host first, then the server",
         with_jump(server(), "password", std::nullopt),
         {"jpw", "pw"}},
        {"jump with no auth type logs in by password",
         with_jump(server(), nullptr, std::nullopt),
         {"jpw", "pw"}},
        {"key jump: only the server", with_jump(server(), "key", std::nullopt), {"pw"}},
        // The first prompt is the jump host's: the server's password must not be typed there.
        {"password jump without its password", no_tunnel_password(), {}},
        {"disabled jump", disabled_jump(), {"pw"}},
        // A local shell is no SSH login.
        {"localhost", server("localhost"), {}},
        {"127.0.0.1", server("127.0.0.1"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal_passwords(c.settings), c.queue) << c.name;
}

}  // namespace
}  // namespace tc
