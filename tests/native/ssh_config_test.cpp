// Hosts of a client configuration as the system client would resolve them, from small
// configuration files in a scratch home.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "native/desktop_fixture.h"
#include "ssh/ssh_config_file.h"
#include "ssh/ssh_config_hosts.h"

namespace tc {
namespace {

using test::ScratchDir;

// Every test gets its own scratch home. A configuration goes through two steps here:
// read_config_lines turns the file and what it includes into lines plus a list of problems, and
// ssh_config_hosts turns those lines into hosts. hosts() and only() run both steps; lines() stops
// after the first, for tests that look at the problems.
class SshConfigTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(home.path() / ".ssh"); }

    std::string path(const std::string& rel) const { return home / rel; }

    // Makes the parent directories too, so a test can name a file at any depth, such as
    // "elsewhere/one".
    void write(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
        test::write_file(path(rel), text);
    }

    // Reads whatever stands in .ssh/config now, so a test can call it after hosts() to see the
    // problems of that same file. A failed read is a non-fatal test failure and gives no lines.
    ConfigLines lines() {
        auto read = read_config_lines(path(".ssh/config"), home.path().string());
        EXPECT_TRUE(read.ok()) << read.error().message();
        return read.ok() ? *read : ConfigLines{};
    }

    // Replaces the configuration of an earlier call. "me" is the user that hosts without a User
    // option end up with.
    std::vector<SshConfigHost> hosts(const std::string& config) {
        write(".ssh/config", config);
        return ssh_config_hosts(lines().lines, {home.path().string(), "me"});
    }

    // EXPECT_EQ does not stop the test, so an empty result needs its own answer before front() may
    // be called.
    SshConfigHost only(const std::string& config) {
        auto all = hosts(config);
        EXPECT_EQ(all.size(), 1u) << config;
        return all.empty() ? SshConfigHost{} : all.front();
    }

    static std::vector<std::string> names(const std::vector<SshConfigHost>& hosts) {
        std::vector<std::string> out;
        for (const auto& h : hosts) out.push_back(h.name);
        return out;
    }

    ScratchDir home;
};

TEST_F(SshConfigTest, ReadsKeywordsValuesAndQuotesAsTheClientDoes) {
    const std::string h = home.path().string();
    struct Case {
        const char* config;
        std::string host;
        std::uint16_t port;
        std::string user;
        std::optional<std::string> key;
    };
    // Order matters in two ways. The first value read wins, so "User early" under "Host *" beats
    // the later "User late". Tokens wait for the whole host: "%r@%h_%p" gives "bob@x_2" although
    // Port and HostName follow the IdentityFile line. In a key path %h is the resolved HostName,
    // while in HostName itself it is the name "a".
    for (const auto& c : std::vector<Case>{
             {"Host a\n  HostName h1\n", "h1", 22, "me", std::nullopt},
             // Keywords in any case, "=" with or without blanks, and a "Host=" line.
             {"HOST a\nhostNAME=h2\nPORT = 2200\n\tuSeR\t bob\n", "h2", 2200, "bob", std::nullopt},
             {"Host=a\nHostName =h3\n", "h3", 22, "me", std::nullopt},
             // The first value wins, also over a wildcard block before the host's own.
             {"Host a\nHostName first\nHostName second\nHost *\nHostName third\nPort 2022\n",
              "first", 2022, "me", std::nullopt},
             {"Host *\nUser early\nHost a\nUser late\n", "a", 22, "early", std::nullopt},
             // Quotes of both kinds, an escaped blank, "~" and tokens in key paths.
             {"Host a\nIdentityFile \"~/my keys/id\"\n", "a", 22, "me", h + "/my keys/id"},
             {"Host a\nIdentityFile '~/.ssh/id one'\n", "a", 22, "me", h + "/.ssh/id one"},
             {"Host a\nIdentityFile ~/k\\ two\n", "a", 22, "me", h + "/k two"},
             {"Host a\nUser bob\nIdentityFile %d/.ssh/%r@%h_%p\nPort 2\nHostName x\n", "x", 2,
              "bob", h + "/.ssh/bob@x_2"},
             {"Host a\nHostName %h.example.com\n", "a.example.com", 22, "me", std::nullopt},
             // Comments, trailing blanks and carriage returns.
             {"# hosts\nHost a # the one\r\n  User u # who\r\n\r\n", "a", 22, "u", std::nullopt},
         }) {
        const auto host = only(c.config);
        EXPECT_EQ(host.name, "a") << c.config;
        EXPECT_EQ(host.host, c.host) << c.config;
        EXPECT_EQ(host.port, c.port) << c.config;
        EXPECT_EQ(host.user, c.user) << c.config;
        EXPECT_EQ(host.key_path, c.key) << c.config;
        EXPECT_TRUE(host.left_out.empty()) << c.config;
        EXPECT_FALSE(host.refused) << c.config;
    }
}

// Only names of one host are offered; a block's patterns decide whether its options apply.
TEST_F(SshConfigTest, OffersPlainHostNamesOnce) {
    // Names are compared without case: "WEB" is not offered again after "web", nor "case" after
    // "Case", and the spelling met first is kept. "self" is cancelled by "!self" on its own line.
    const auto found = hosts(
        "Host web db\n"
        "  User ops\n"
        "Host *.corp !skip.corp\n"
        "  User corp\n"
        "Host !gone x? ?y\n"
        "Host WEB Case\n"
        "  Port 2200\n"
        "Host case self !self\n"
        "Match host web\n"
        "  User from-match\n"
        "Host skip.corp after.corp\n");
    EXPECT_EQ(names(found),
              (std::vector<std::string>{"web", "db", "Case", "skip.corp", "after.corp"}));
    // "web" gathers its options from two blocks: the user from "Host web db" and the port from
    // "Host WEB Case".
    EXPECT_EQ(found[0].user, "ops");
    EXPECT_EQ(found[0].port, 2200);
    // "skip.corp" fits "*.corp" but is negated there, so it keeps the default user. "after.corp"
    // takes its user from that block although its own name is listed later.
    EXPECT_EQ(found[3].user, "me");
    EXPECT_EQ(found[4].user, "corp");
}

TEST_F(SshConfigTest, FollowsIncludesInOrderAndOnlyWhereTheirBlockApplies) {
    // b.conf is written before a.conf, yet "a" is expected first: the files of a glob are read in
    // name order.
    write(".ssh/conf.d/b.conf", "Host b\n  HostName 10.0.0.2\n");
    write(".ssh/conf.d/a.conf", "Host a\n  HostName 10.0.0.1\n");
    write(".ssh/conf.d/ignored.txt", "Host ignored\n");
    write("elsewhere/one", "Host e\n  User from-tilde\n");
    // The User line stands before any Host line of this file, so it belongs to the block that
    // holds the Include, "Host outer".
    write(".ssh/inner", "User inner-user\nHost nested\n  HostName n\n");
    write(".ssh/loop", "Include loop\nHost looped\n");
    const auto found = hosts("Include conf.d/*.conf ~/elsewhere/one " + path("missing/*") +
                             "\n"
                             "Host outer\n"
                             "  Include inner\n"
                             "  User outer-user\n"
                             "Host last\n"
                             "  Include loop\n");
    // "nested" and "looped" stand under blocks of other names, so nothing of theirs ever applies.
    EXPECT_EQ(names(found), (std::vector<std::string>{"a", "b", "e", "outer", "last"}));
    EXPECT_EQ(found[0].host, "10.0.0.1");
    EXPECT_EQ(found[2].user, "from-tilde");
    // The Include stands before "User outer-user" in its block, so the included value is read
    // first and wins.
    EXPECT_EQ(found[3].user, "inner-user");
    // A file that includes itself is read as deep as the client reads it, and said so.
    const auto problems = lines().problems;
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems.front().find("Include"), std::string::npos) << problems.front();
}

TEST_F(SshConfigTest, TakesASingleHopProxyJumpWithTheJumpHostsOwnSettings) {
    const std::string h = home.path().string();
    struct Case {
        const char* jump_line;
        std::optional<SshConfigJump> jump;
        bool left_out;
    };
    // These blocks follow the target's, which keeps the target at the front of the result. "far"
    // has a jump host of its own, so going through it would take two hops.
    const std::string jump_hosts =
        "Host bastion\n  HostName 192.0.2.1\n  User jumper\n  Port 2022\n"
        "  IdentityFile ~/.ssh/jump\n"
        "Host far\n  ProxyJump bastion\n";
    // Parts written on the ProxyJump line beat the jump host's block, and the block fills in the
    // rest: "other@bastion:2" keeps user and port but takes the address and key of "bastion".
    // "gate" has no block and gets port 22 and "me". Chains and the port 99999, which is above
    // 65535, give no jump and are listed as left out.
    for (const auto& c : std::vector<Case>{
             {"ProxyJump ops@gate:2200", SshConfigJump{"gate", 2200, "ops", std::nullopt}, false},
             {"ProxyJump gate", SshConfigJump{"gate", 22, "me", std::nullopt}, false},
             {"ProxyJump bastion", SshConfigJump{"192.0.2.1", 2022, "jumper", h + "/.ssh/jump"},
              false},
             {"ProxyJump other@bastion:2", SshConfigJump{"192.0.2.1", 2, "other", h + "/.ssh/jump"},
              false},
             {"ProxyJump ssh://u@[2001:db8::1]:2222",
              SshConfigJump{"2001:db8::1", 2222, "u", std::nullopt}, false},
             {"ProxyJump none", std::nullopt, false},
             {"ProxyJump gate,bastion", std::nullopt, true},
             {"ProxyJump far", std::nullopt, true},
             {"ProxyJump gate:99999", std::nullopt, true},
         }) {
        const auto found = hosts(std::string("Host target\n  ") + c.jump_line + "\n" + jump_hosts);
        ASSERT_EQ(found.front().name, "target");
        const auto& jump = found.front().jump;
        // Has to stop the test on a mismatch, because the comparisons below dereference c.jump
        // whenever jump is set.
        ASSERT_EQ(jump.has_value(), c.jump.has_value()) << c.jump_line;
        if (jump) {
            EXPECT_EQ(jump->host, c.jump->host) << c.jump_line;
            EXPECT_EQ(jump->port, c.jump->port) << c.jump_line;
            EXPECT_EQ(jump->user, c.jump->user) << c.jump_line;
            EXPECT_EQ(jump->key_path, c.jump->key_path) << c.jump_line;
        }
        EXPECT_EQ(found.front().left_out,
                  c.left_out ? std::vector<std::string>{"ProxyJump"} : std::vector<std::string>{})
            << c.jump_line;
    }
}

TEST_F(SshConfigTest, ListsWhatTheCatalogueCannotKeep) {
    const auto host = only(
        "Host a\n"
        "  ForwardAgent yes\n"
        "  LocalForward 8080 localhost:80\n"
        "  IdentityFile ~/k1\n"
        "  IdentityFile ~/k2\n"
        "  forwardagent no\n"
        "  Port 0\n"
        "Host *\n"
        "  ServerAliveInterval 30\n");
    EXPECT_EQ(host.key_path, home.path().string() + "/k1");
    EXPECT_EQ(host.port, 22);
    // Each keyword is listed once, in the spelling met first, so "forwardagent no" adds nothing.
    // IdentityFile is listed for its second value, while the first is kept as key_path. Port 0
    // falls back to 22 and is listed last, after options that stand below it in the file.
    EXPECT_EQ(host.left_out,
              (std::vector<std::string>{"ForwardAgent", "LocalForward", "IdentityFile",
                                        "ServerAliveInterval", "Port"}));
    EXPECT_FALSE(host.refused);
}

// Values that would reach the system client as an option or as several words.
TEST_F(SshConfigTest, RefusesHostsWhoseValuesTheClientWouldMisread) {
    // A refused host still appears in the result, as only() checks; the flag alone marks it. The
    // cases cover a leading dash in the address, the user and the jump user, a blank inside a
    // user, and a tab in a key path.
    for (const char* config : {
             "Host a\n  HostName -oProxyCommand=x\n",
             "Host a\n  User \"two words\"\n",
             "Host a\n  User -l\n",
             "Host a\n  ProxyJump -oProxyCommand=x@gate\n",
             "Host a\n  IdentityFile \"~/key\tname\"\n",
         }) {
        EXPECT_TRUE(only(config).refused) << config;
    }
}

TEST_F(SshConfigTest, ReportsUnreadableLinesAndFiles) {
    // The open quote costs just its own line: User falls back to the default, while Port on the
    // next line still applies.
    const auto found = hosts("Host a\n  User \"open\n  Port 2200\n");
    EXPECT_EQ(found.front().user, "me");
    EXPECT_EQ(found.front().port, 2200);
    const auto problems = lines().problems;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.front(),
              path(".ssh/config") + " 2번째 줄: 따옴표가 닫히지 않아 읽지 않았습니다.");

    // A FIFO that a glob matches is reported, not waited on.
    write(".ssh/conf.d/a", "Host from-a\n");
    // The name sorts between "a" and "c", so finding "from-c" proves that reading goes on past the
    // FIFO. Opening a FIFO for reading normally blocks until a writer appears.
    ASSERT_EQ(mkfifo(path(".ssh/conf.d/b-pipe").c_str(), 0600), 0);
    write(".ssh/conf.d/c", "Host from-c\n");
    EXPECT_EQ(names(hosts("Include conf.d/*\n")), (std::vector<std::string>{"from-a", "from-c"}));
    const auto fifo_problems = lines().problems;
    ASSERT_EQ(fifo_problems.size(), 1u);
    EXPECT_NE(fifo_problems.front().find(path(".ssh/conf.d/b-pipe")), std::string::npos);

    // A missing configuration is a good result without lines, whereas a directory in its place is
    // an error.
    std::filesystem::remove(path(".ssh/config"));
    EXPECT_TRUE(lines().lines.empty());
    std::filesystem::create_directory(path(".ssh/config"));
    // Calls the reader directly, because lines() would count the expected error as a test failure.
    const auto read = read_config_lines(path(".ssh/config"), home.path().string());
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().message().starts_with("SSH 설정 파일을 읽을 수 없습니다: " +
                                                   path(".ssh/config")))
        << read.error().message();
}

}  // namespace
}  // namespace tc
