// What a terminal runs, as pure functions: the ssh argument list, shell quoting, the jump-host
// settings, and which stored password answers which prompt.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "terminal/login_prompts.h"
#include "terminal/ssh_command_line.h"
#include "ssh/ssh_session.h"

namespace tc {
namespace {

// Checks the text and argument lists built for a terminal's ssh client, mostly through tables of
// inputs and exact expected results. The helpers server and with_jump make the settings that the
// later tests vary, and the quoting checked first turns up again inside the expected jump-host
// command. One test goes further and runs the start command through a real /bin/sh in a temporary
// home. The last one asks for stored passwords prompt by prompt, where the order of the questions
// matters.
TEST(ShellQuote, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A word made only of harmless characters comes back unchanged; anything else goes into single
    // quotes. A quote inside closes the quoting, adds an escaped quote and opens it again, so it's
    // becomes 'it'\''s'. A leading dash alone is no reason to quote: -p stays bare, while
    // -oProxyCommand=x is quoted for its equals sign.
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
    // A row without an endpoint expects a failure, and only then is its error text compared.
    struct Case {
        O host;
        std::optional<std::uint16_t> port;
        O user;
        std::optional<TunnelEndpoint> endpoint;
        const char* error;
    };
    // White space around host and user is cut off, and what is then blank counts as missing. An
    // absent port becomes 22, but a given 0 is kept as 0.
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

// Port 2222 is deliberate in effect: it has to appear after -p in the argument list, and it keeps
// these settings from counting as a local shell.
ConnectionSettings server(std::string host = "srv.example", std::string user = "alice") {
    ConnectionSettings s;
    s.host = std::move(host);
    s.port = 2222;
    s.user = std::move(user);
    s.auth_type = "password";
    s.password = "pw";
    return s;
}

// Works on its own copy of the settings. A null auth leaves the jump's auth type as it was, which
// is the row for a jump with no type given.
ConnectionSettings with_jump(ConnectionSettings s, const char* auth,
                             std::optional<std::string> key) {
    s.tunnel_enabled = true;
    s.tunnel_host = " jump.example ";
    s.tunnel_port = 2200;
    s.tunnel_user = "hop";
    if (auth) s.tunnel_auth_type = auth;
    // Differs from the server's pw, so an answer that mixes up the two passwords shows.
    s.tunnel_password = "jpw";
    s.tunnel_key_path = std::move(key);
    return s;
}

// The jump host's client says it is the jump's, for the password helper.
const std::string kJumpHead = "ProxyCommand=env TIDECREST_ASKPASS_ROLE=jump ssh ";
// ssh itself replaces %h and %p with the real destination's host and port before it runs the
// command. The closing -- keeps a jump destination that begins with a dash from being read as an
// option.
const std::string kJumpTail =
    "-W %h:%p -o StrictHostKeyChecking=accept-new -o ConnectTimeout=10 -- ";

TEST(SshArguments, Table) {
    // Key paths beginning with ~/ are expanded from HOME, so it is fixed to make the expected
    // paths certain. The setting stays in place for later tests in this process.
    ASSERT_EQ(setenv("HOME", "/home/me", 1), 0);
    const std::vector<std::string> head = {
        "-t", "-p", "2222", "-o", "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=10"};
    // Only its place as the last argument is checked here; what the command does is tested by
    // running it further down.
    const std::string remote = remote_start_command("f00d");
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
    // The type is compared exactly, so with a capital letter the key path is ignored and no -i
    // appears.
    auto capital_key = [] {
        auto s = server();
        s.auth_type = "Key";
        s.key_path = "/k";
        return s;
    };
    // All jump fields are filled in and only the switch is off, so the switch alone has to keep
    // the ProxyCommand out.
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
         with_jump(server(), "password", "/ignored"),
         {"-o", kJumpHead + "-p 2200 " + kJumpTail + "hop@jump.example"},
         "alice@srv.example"},
        {"jump with no auth type is a password jump",
         with_jump(server(), nullptr, std::nullopt),
         {"-o", kJumpHead + "-p 2200 " + kJumpTail + "hop@jump.example"},
         "alice@srv.example"},
        {"jump by key, key path from ~/",
         with_jump(server(), "key", "~/keys/jump key"),
         {"-o",
          kJumpHead + "-i '/home/me/keys/jump key' -p 2200 " + kJumpTail + "hop@jump.example"},
         "alice@srv.example"},
        {"jump by key without a key path",
         with_jump(server(), "key", std::nullopt),
         {"-o", kJumpHead + "-p 2200 " + kJumpTail + "hop@jump.example"},
         "alice@srv.example"},
        {"tunnel settings ignored when disabled", ignored_tunnel(), {}, "alice@srv.example"},
        {"user and host beginning with -",
         server("-oProxyCommand=x", "-lroot"),
         {},
         "-lroot@-oProxyCommand=x"},
        {"localhost in capitals is remote", server("LOCALHOST"), {}, "alice@LOCALHOST"},
    };
    for (const auto& c : cases) {
        auto args = ssh_arguments("f00d", c.settings);
        ASSERT_TRUE(args.ok()) << c.name << ": " << args.error().message();
        // The expected list is the common head, the row's own options, then --, the destination
        // and the start command. The -- has to come before the destination, or a user such as
        // -lroot would be taken as an option.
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
    auto args = ssh_arguments("f00d", s);
    ASSERT_TRUE(args.ok());
    // Index 8 follows from the list's layout: the seven common arguments take 0 to 6, -o is 7 and
    // its value is 8. User and host are quoted separately around a bare @, because ssh hands the
    // ProxyCommand to a shell.
    EXPECT_EQ((*args)[8], kJumpHead + "-p 2200 " + kJumpTail + "'o'\\''brien'@'jump host;rm -rf ~'");
}

TEST(SshArguments, JumpSettingsThatNameNoEndpointFailBeforeAnythingStarts) {
    auto s = with_jump(server(), "password", std::nullopt);
    // A host of one space is trimmed to nothing, so it fails like a missing one.
    s.tunnel_host = " ";
    auto args = ssh_arguments("f00d", s);
    ASSERT_FALSE(args.ok());
    EXPECT_EQ(args.error().message(), "SSH 터널 호스트가 필요합니다.");
    // The same error has to come through the function that picks the program, and not turn into a
    // direct connection without the jump.
    auto program = terminal_program("f00d", s);
    ASSERT_FALSE(program.ok());
    EXPECT_EQ(program.error().message(), "SSH 터널 호스트가 필요합니다.");
}

TEST(TerminalProgram, OnlyTheLocalMachineAtPort22WithoutAJumpIsALocalShell) {
    // Sets the port on top of server(), whose own 2222 would make every row a remote one.
    auto at = [](const char* host, std::uint16_t port) {
        auto s = server(host);
        s.port = port;
        return s;
    };
    struct Case {
        const char* name;
        ConnectionSettings settings;
        bool local;
    };
    const std::vector<Case> cases = {
        {"localhost", at("localhost", 22), true},
        {"127.0.0.1", at("127.0.0.1", 22), true},
        {"another port is a server listening there", at("127.0.0.1", 2222), false},
        {"a jump host makes it a real connection", with_jump(at("localhost", 22), "key", std::nullopt), false},
        {"capitals", at("LOCALHOST", 22), false},
        {"127.0.0.2", at("127.0.0.2", 22), false},
        {"::1", at("::1", 22), false},
        {"localhost.localdomain", at("localhost.localdomain", 22), false},
    };
    for (const auto& c : cases) {
        auto program = terminal_program("f00d", c.settings);
        ASSERT_TRUE(program.ok()) << c.name;
        // A local shell is recognized by the program not being ssh. It must then be an absolute
        // path started without arguments.
        EXPECT_EQ(program->program != "ssh", c.local) << c.name;
        if (c.local) {
            EXPECT_EQ(program->program.front(), '/') << c.name;
            EXPECT_TRUE(program->args.empty()) << c.name;
        }
    }
}

// The start command as /bin/sh runs it on the server: the process-id file of the login shell
// appears private in its private folder, names that shell, and goes when the shell ends with
// its status; the shell keeps the user's umask; the login is announced first.
TEST(RemoteStartCommand, RecordsTheLoginShellAndRemovesTheFileAfterIt) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/tc-start-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern;
    const std::string shell = home + "/login-shell";
    // Stands in for the login shell: reports its pid, umask and the file's state, then exits 7.
    {
        std::FILE* f = std::fopen(shell.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("#!/bin/sh\nf=\"$HOME/.cache/tidecrest/f00d.pid\"\n"
                   "echo \"pid=$$ file=$(cat \"$f\") umask=$(umask) "
                   "mode=$(stat -c %a \"$f\") dir=$(stat -c %a \"$HOME/.cache/tidecrest\")\"\n"
                   "exit 7\n",
                   f);
        // Closing writes out the buffered text and must come before the script is run: Linux
        // refuses to execute a file that is still open for writing.
        std::fclose(f);
        chmod(shell.c_str(), 0755);
    }
    // The inner shell gets the start command as $0 and runs it as its whole script, after the
    // umask is set to 027. HOME and SHELL are set for that run only, and the final echo reports
    // the status the start command ended with.
    const std::string command = "cd / && HOME='" + home + "' SHELL='" + shell +
                                "' /bin/sh -c 'umask 027; " +
                                "exec /bin/sh -c \"$0\"' " + shell_quote(remote_start_command("f00d")) +
                                "; echo status=$?";
    std::string out;
    {
        std::FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        // Waits for the shell to end, so the check that the file is gone cannot run too early.
        pclose(p);
    }
    ASSERT_TRUE(out.starts_with(std::string(kLoggedInMark))) << out;
    const auto pid_at = out.find("pid=");
    ASSERT_NE(pid_at, std::string::npos) << out;
    // Takes the digits between pid= and the next space: with pid= at 10 and the space at 18, the
    // number starts at 14 and is 18 - 10 - 4 = 4 characters long.
    const std::string pid = out.substr(pid_at + 4, out.find(' ', pid_at) - pid_at - 4);
    // The space after the number keeps a longer process id with the same first digits from
    // matching.
    EXPECT_NE(out.find("file=" + pid + " "), std::string::npos) << out;
    // Under a umask of 027 alone the file would be 640 and the folder 750. Seeing 600 and 700
    // shows that the command narrows its own files, while the shell still finds 027.
    EXPECT_NE(out.find("umask=0027 mode=600 dir=700"), std::string::npos) << out;
    EXPECT_NE(out.find("status=7"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(home + "/.cache/tidecrest/f00d.pid"));
    std::filesystem::remove_all(home);
}

TEST(StoredAnswers, EachPasswordAnswersOnlyItsOwnLoginsPromptOnce) {
    using R = PromptRole;
    // One question and the answer expected for it; an empty answer means that no stored password
    // may be given.
    struct Ask {
        R role;
        std::string prompt;
        std::optional<std::string> answer;
    };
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
    struct Case {
        const char* name;
        ConnectionSettings settings;
        std::vector<Ask> asks;
    };
    // The prompt has the host in small letters, so the row with SRV.Example passes only if letter
    // case in the host is ignored.
    const std::string srv = "alice@srv.example's password: ";
    const std::string jump = "hop@jump.example's password: ";
    // The asks of a row run in order and build on each other. In the passphrase row two unanswered
    // prompts come first, and the third still gets pw: a refused question does not use the
    // password up. After a given answer the same prompt gets none, so a denied password is not
    // sent again.
    const std::vector<Case> cases = {
        {"the server's prompt, then asked again after a denial",
         server(),
         {{R::server, srv, "pw"}, {R::server, srv, std::nullopt}}},
        {"keyboard-interactive form", server(), {{R::server, "(alice@srv.example) Password: ", "pw"}}},
        {"the client writes the host in small letters",
         server("SRV.Example"),
         {{R::server, srv, "pw"}}},
        {"another user's prompt", server(), {{R::server, "root@srv.example's password: ", std::nullopt}}},
        {"a passphrase or a code is the user's",
         server(),
         {{R::server, "Enter passphrase for key '/k': ", std::nullopt},
          {R::server, "(alice@srv.example) Verification code: ", std::nullopt},
          {R::server, srv, "pw"}}},
        {"key login", key_server(), {{R::server, srv, std::nullopt}}},
        {"empty password", empty_password(), {{R::server, srv, std::nullopt}}},
        {"jump and server each their own, in any order",
         with_jump(server(), "password", std::nullopt),
         {{R::server, srv, "pw"}, {R::jump, jump, "jpw"}, {R::jump, jump, std::nullopt}}},
        {"the jump's password never goes to the server's client",
         with_jump(server(), "password", std::nullopt),
         {{R::server, jump, std::nullopt}, {R::jump, srv, std::nullopt}}},
        {"key jump: nothing for the jump",
         with_jump(server(), "key", std::nullopt),
         {{R::jump, jump, std::nullopt}, {R::server, srv, "pw"}}},
        {"disabled jump", [] {
             auto s = with_jump(server(), "password", std::nullopt);
             s.tunnel_enabled = false;
             return s;
         }(),
         {{R::jump, jump, std::nullopt}}},
    };
    for (const auto& c : cases) {
        // A new object for each row, because it remembers which passwords were given; sharing one
        // would let a row use up the next one's answer.
        StoredAnswers answers(c.settings);
        for (const auto& a : c.asks) EXPECT_EQ(answers.take(a.role, a.prompt), a.answer) << c.name << ": " << a.prompt;
    }
}

}  // namespace
}  // namespace tc
