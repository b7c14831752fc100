// The remote file operations against a real sshd: listings with owners and permission strings,
// directories, recursive delete, rename and one-off commands.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "native/sftp_test_support.h"
#include "sftp/remote_ops.h"
#include "sftp/sftp_commands.h"

namespace tc {
namespace {
namespace fs = std::filesystem;
using test::SftpTest;

// The helpers give a second source to check the SFTP answers against: what a shell on the server
// says and what sshd logs. server_order runs its command over connection 1, so a test must have
// called connect(1) first, and each call adds one to what commands_started counts.
class SftpOperationsTest : public SftpTest {
  protected:
    // The entries of `dir` in the order the server's readdir gives them (`ls -f` reads the
    // directory the same way), without "." and "..".
    std::vector<std::string> server_order(const fs::path& dir) {
        // The path goes between single quotes, so it must not hold one itself. The output comes
        // back trimmed and is split at newlines, so the names in `dir` must not hold newlines or
        // begin or end with blanks.
        auto out = test::answer_of(&sftp_exec_command, *sftp_, test::key(1), "ls -f '" + dir.string() + "'");
        EXPECT_TRUE(out) << out.error().message();
        std::vector<std::string> names;
        // A failed command is recorded as a failure, but the test goes on with an empty list
        // instead of reading a missing value.
        std::istringstream in(out ? *out : "");
        for (std::string line; std::getline(in, line);) {
            if (line != "." && line != "..") names.push_back(line);
        }
        return names;
    }
    std::vector<std::string> names_of(const std::vector<FileEntry>& entries) {
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        return names;
    }
    // Command channels the server has started so far (sshd logs each at LogLevel VERBOSE).
    static int commands_started() {
        // The log covers the whole suite's sshd, earlier tests included, so only the difference
        // between two calls says something about one test.
        const std::string log = sshd_->log();
        int n = 0;
        for (auto at = log.find("Starting session: command"); at != std::string::npos;
             at = log.find("Starting session: command", at + 1)) {
            ++n;
        }
        return n;
    }
};

TEST_F(SftpOperationsTest, ListingPutsFoldersFirstAndKeepsTheServersOrderForTies) {
    const fs::path dir = remote_home() / "order";
    make_dir(dir);
    for (const char* name : {"b", "A", "a"}) make_file(dir / name, name);
    make_dir(dir / "Z");
    make_dir(dir / "c");
    connect(1);

    // Names compare without regard to case: c comes before Z, while plain byte order would put Z
    // first. A and a are then equal, so their order is taken from the server, and b follows both.
    std::vector<std::string> expected = {"c", "Z"};
    for (const auto& name : server_order(dir)) {
        if (name == "A" || name == "a") expected.push_back(name);
    }
    expected.push_back("b");

    auto listed = test::answer_of(&sftp_list, *sftp_, test::key(1), dir.string());
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_EQ(names_of(*listed), expected);
}

TEST_F(SftpOperationsTest, ListingDescribesEveryEntryAsTheFileSystemDoes) {
    const fs::path dir = remote_home() / "details";
    make_dir(dir);
    make_file(dir / "file", "12345");
    // The mode is set explicitly because a new file's mode depends on the umask. The files below
    // that get no chmod are expected as rw-r--r--, which takes a umask of 022.
    chmod((dir / "file").c_str(), 0644);
    const utimbuf when{1700000000, 1700000000};
    // The time is set after the content is written, since writing would move it to now.
    utime((dir / "file").c_str(), &when);
    make_file(dir / ".hidden", "");
    make_dir(dir / "folder");
    chmod((dir / "folder").c_str(), 0750);
    fs::create_symlink("file", dir / "link");
    own(dir / "link");
    fs::create_symlink("folder", dir / "dirlink");
    own(dir / "dirlink");
    fs::create_symlink("missing", dir / "dangling");
    own(dir / "dangling");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0640), 0);
    chmod((dir / "fifo").c_str(), 0640);
    own(dir / "fifo");
    make_file(dir / "nameless", "x");
    // This id is expected to have no account name, so the listing has to fall back to the number
    // itself. Giving files to other ids needs the test to run as root.
    ASSERT_EQ(lchown((dir / "nameless").c_str(), 3999999, 3999999), 0);
    make_file(dir / "rooted", "x");
    ASSERT_EQ(lchown((dir / "rooted").c_str(), 0, 0), 0);
    connect(1);

    // A link is described by its target; a dangling one by itself.
    auto expect = [&](const std::string& name, bool is_dir, const std::string& perms,
                      const std::string& owner, bool is_link = false, bool is_special = false) {
        struct stat st {};
        // stat follows links and fails for the dangling one, and only then does lstat describe the
        // link itself. Its size is thus the 7 bytes of the text "missing".
        if (stat((dir / name).c_str(), &st) != 0) lstat((dir / name).c_str(), &st);
        json e = json::object();
        e["name"] = name;
        e["path"] = (dir / name).string();
        e["is_dir"] = is_dir;
        e["size"] = static_cast<std::uint64_t>(st.st_size);
        e["modified"] = static_cast<std::int64_t>(st.st_mtime);
        e["permissions"] = perms;
        e["owner"] = owner;
        e["is_link"] = is_link;
        e["is_special"] = is_special;
        return e;
    };
    // Folders come first, and dirlink counts as one because its target is a folder. The dangling
    // link and the fifo are marked special, and their permission strings still begin with a plain
    // dash instead of a type letter.
    const json expected = json::array({
        expect("dirlink", true, "drwxr-x---", "tcfixture", true),
        expect("folder", true, "drwxr-x---", "tcfixture"),
        expect(".hidden", false, "-rw-r--r--", "tcfixture"),
        expect("dangling", false, "-rwxrwxrwx", "tcfixture", true, true),
        expect("fifo", false, "-rw-r-----", "tcfixture", false, true),
        expect("file", false, "-rw-r--r--", "tcfixture"),
        expect("link", false, "-rw-r--r--", "tcfixture", true),
        expect("nameless", false, "-rw-r--r--", "3999999"),
        expect("rooted", false, "-rw-r--r--", "root"),
    });
    auto listed = test::answer_of(&sftp_list, *sftp_, test::key(1), dir.string());
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_EQ(json(*listed), expected);
    // Checks the expectation itself against fixed numbers, as it was built from stat. Index 5 is
    // file with the time set above; index 6 is link, whose size is the 5 bytes of its target, not
    // the 4 bytes of the link text "file".
    EXPECT_EQ(expected[5]["modified"], 1700000000);
    EXPECT_EQ(expected[6]["size"], 5);

    // A folder given with its trailing slash gets no second one in the paths.
    auto slashed = test::answer_of(&sftp_list, *sftp_, test::key(1), dir.string() + "/");
    ASSERT_TRUE(slashed) << slashed.error().message();
    EXPECT_EQ(json(*slashed), expected);
}

TEST_F(SftpOperationsTest, OneOwnerLookupPerListingAndNoneForAnEmptyFolder) {
    make_dir(remote_home() / "empty");
    make_dir(remote_home() / "full");
    for (int i = 0; i < 5; ++i) make_file(remote_home() / "full" / std::to_string(i), "x");
    connect(1);

    // Taken after connecting and before both listings, so the difference of exactly one means none
    // for the empty folder and a single command for five entries of the same owner.
    const int before = commands_started();
    auto empty = test::answer_of(&sftp_list, *sftp_, test::key(1), "empty");
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_EQ(json(*empty), json::array());
    auto full = test::answer_of(&sftp_list, *sftp_, test::key(1), "full");
    ASSERT_TRUE(full) << full.error().message();
    EXPECT_EQ(full->size(), 5u);
    // The server's log may lag behind the answers, so the count is polled instead of read once.
    EXPECT_TRUE(test::eventually([&] { return commands_started() == before + 1; }))
        << commands_started() - before;
}

TEST_F(SftpOperationsTest, OwnerLookupOutputIsReadLineByLine) {
    // The ids are joined by blanks into one shell loop. Each is looked up with id first and getent
    // second, and an id without a name prints nothing, so it is simply absent from the answer.
    EXPECT_EQ(owner_lookup_command({0, 1000}),
              "for u in 0 1000; do n=$(id -nu \"$u\" 2>/dev/null || getent passwd \"$u\" "
              "2>/dev/null | cut -d: -f1); [ -n \"$n\" ] && echo \"$u:$n\"; done");
    const std::map<std::uint32_t, std::string> expected = {
        {0, "root"}, {5, "five"}, {7, "a:b"}, {8, "later"}, {4294967295u, "max"}};
    // Traced by line: the carriage return after root is dropped, +5 reads as 5, and 6 has no name
    // and is skipped. x, -1 and the 9 with a leading blank are not accepted as ids, and 4294967296
    // is one past the 32-bit range. 7 splits at its first colon only, the second 8 replaces the
    // first, and the last line needs no newline.
    EXPECT_EQ(parse_owner_lines("0:root\r\n+5:five\n6:\nx:y\n4294967296:big\n7:a:b\n8:early\n"
                                "8:later\n-1:neg\n 9:space\n4294967295:max"),
              expected);
}

TEST_F(SftpOperationsTest, DirectoriesAndRenames) {
    connect(1);
    const std::string home = remote_home().string();
    // Empty parts are skipped, so the doubled and the trailing slash still give just a and then b.
    EXPECT_TRUE(test::answer_of(&sftp_mkdir_all, *sftp_, test::key(1), home + "/a//b/"));
    EXPECT_TRUE(fs::is_directory(remote_home() / "a" / "b"));
    EXPECT_TRUE(test::answer_of(&sftp_mkdir_all, *sftp_, test::key(1), "x/y"));
    EXPECT_TRUE(fs::is_directory(remote_home() / "x" / "y"));
    // Existing prefixes do not stop the chain; nothing at all is fine too.
    EXPECT_TRUE(test::answer_of(&sftp_mkdir_all, *sftp_, test::key(1), "x/y/z"));
    EXPECT_TRUE(fs::is_directory(remote_home() / "x" / "y" / "z"));
    // This path has no parts left once the slashes are gone, so there is nothing to create and the
    // call succeeds.
    EXPECT_TRUE(test::answer_of(&sftp_mkdir_all, *sftp_, test::key(1), "//"));

    EXPECT_TRUE(test::answer_of(&sftp_mkdir, *sftp_, test::key(1), "single"));
    struct stat st {};
    ASSERT_EQ(stat((remote_home() / "single").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    auto again = test::answer_of(&sftp_mkdir, *sftp_, test::key(1), "single");
    ASSERT_FALSE(again);
    // Unlike sftp_mkdir_all, a plain mkdir reports an existing folder as an error. Status 4 is the
    // SFTP protocol's general failure.
    EXPECT_TRUE(again.error().message().starts_with("[SFTP(4)] ")) << again.error().message();

    make_file(remote_home() / "old", "content");
    EXPECT_TRUE(test::answer_of(&sftp_rename, *sftp_, test::key(1), "old", "single/new"));
    EXPECT_EQ(test::read_all(remote_home() / "single" / "new"), "content");
    EXPECT_FALSE(fs::exists(remote_home() / "old"));
    // The first rename has moved the source away, so the same name now gives status 2, no such
    // file.
    auto missing = test::answer_of(&sftp_rename, *sftp_, test::key(1), "old", "other");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with("[SFTP(2)] ")) << missing.error().message();
}

TEST_F(SftpOperationsTest, DeleteStopsAtTheFirstEntryItCannotRemove) {
    const fs::path tree = remote_home() / "tree";
    make_dir(tree / "sub" / "deeper");
    make_file(tree / "sub" / "deeper" / "f", "x");
    make_file(tree / "one", "1");
    make_file(tree / "two", "2");
    // A folder of root's: the account may read it but not remove what is inside.
    fs::create_directories(tree / "locked");
    // The file belongs to the account, yet that does not help: removing an entry takes write
    // permission on its folder, which goes to root in the next step. The order matters for setup
    // only in that the folder must exist first.
    make_file(tree / "locked" / "kept", "k");
    ASSERT_EQ(chown((tree / "locked").c_str(), 0, 0), 0);
    chmod((tree / "locked").c_str(), 0755);
    connect(1);

    // Read before the delete, because afterwards the removed names are no longer in the directory.
    const auto order = server_order(tree);
    auto deleted = test::answer_of(&sftp_delete, *sftp_, test::key(1), tree.string(), true);
    ASSERT_FALSE(deleted);
    EXPECT_TRUE(deleted.error().message().starts_with("[SFTP(3)] ")) << deleted.error().message();
    EXPECT_TRUE(fs::exists(tree / "locked" / "kept"));
    EXPECT_TRUE(fs::exists(tree));
    // Entries before the refused one are gone, entries after it untouched.
    bool passed = false;
    // If the server lists sub, locked, one, two, then sub must be gone while one and two must
    // still exist. The flag turns true at locked, so it equals the expected existence of each
    // name.
    for (const auto& name : order) {
        if (name == "locked") {
            passed = true;
            continue;
        }
        EXPECT_EQ(fs::exists(tree / name), passed) << name;
    }

    // A file passed as a folder fails at reading it; a file is removed as a file.
    auto as_dir = test::answer_of(&sftp_delete, *sftp_, test::key(1), (tree / "locked" / "kept").string(), true);
    EXPECT_FALSE(as_dir);
    make_dir(remote_home() / "gone" / "inner");
    make_file(remote_home() / "gone" / "inner" / "f", "x");
    EXPECT_TRUE(test::answer_of(&sftp_delete, *sftp_, test::key(1), "gone", true));
    EXPECT_FALSE(fs::exists(remote_home() / "gone"));
}

TEST_F(SftpOperationsTest, DeletingALinkNeverReachesWhatItPointsTo) {
    const fs::path dir = remote_home() / "linked";
    make_dir(dir / "target");
    make_dir(dir / "tree");
    make_file(dir / "target" / "kept", "k");
    fs::create_symlink("target", dir / "as-folder");
    own(dir / "as-folder");
    // A folder holding a link to a folder outside it.
    make_file(dir / "tree" / "f", "x");
    // The link text is resolved from the folder holding the link, so from tree it leads to the
    // sibling target.
    fs::create_symlink("../target", dir / "tree" / "inner");
    own(dir / "tree" / "inner");
    connect(1);

    // The listing calls the link a folder, and so does the page when it deletes it.
    ASSERT_TRUE(test::answer_of(&sftp_delete, *sftp_, test::key(1), (dir / "as-folder").string(), true));
    // symlink_status looks at the link itself, where a plain exists would follow it and answer for
    // the target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "as-folder")));
    ASSERT_TRUE(test::answer_of(&sftp_delete, *sftp_, test::key(1), (dir / "tree").string(), true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
    EXPECT_EQ(test::read_all(dir / "target" / "kept"), "k");
}

TEST_F(SftpOperationsTest, CommandsGiveTheirTrimmedStandardOutputAndReadNoInput) {
    connect(1);
    // Each pair is a command and its expected answer. Error output is left out, even 300000 bytes
    // of it ahead of the answer, and exit status 3 does not turn "out" into a failure. The shell's
    // read returns 1 at end of input, hence "read 1".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"echo only-errors >&2", ""},
        {"echo out; echo err >&2; exit 3", "out"},
        {"printf '  \\t padded \\n\\n'", "padded"},
        {"head -c 300000 /dev/zero | tr '\\0' e >&2; echo after", "after"},
        // Commands that read their standard input find it closed instead of waiting on it.
        {"cat", ""},
        {"read line; echo \"read $?\"", "read 1"},
    };
    for (const auto& [cmd, expected] : cases) {
        auto out = test::answer_of(&sftp_exec_command, *sftp_, test::key(1), cmd);
        ASSERT_TRUE(out) << cmd << ": " << out.error().message();
        EXPECT_EQ(*out, expected) << cmd;
    }
    // The byte 0xFF cannot occur in UTF-8, so the whole command fails instead of returning altered
    // text.
    auto binary = test::answer_of(&sftp_exec_command, *sftp_, test::key(1), "printf '\\377'");
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error().message(), "stream did not contain valid UTF-8");
}

TEST_F(SftpOperationsTest, CommandsWithoutAConnection) {
    auto listed = test::answer_of(&sftp_list, *sftp_, test::key(1), "/");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message(), "SFTP 미연결");
    // The refusal comes back from the call itself, before anything is queued, so no finished event
    // follows.
    EXPECT_EQ(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 1, "/etc/hostname", "x")
                  .error()
                  .message(),
              "SFTP 미연결");
    // Disconnecting an id that was never connected succeeds and sends no event, as the empty log
    // below confirms.
    EXPECT_TRUE(sftp_disconnect(*sftp_, test::key(99)));
    EXPECT_TRUE(log_.events().empty());
}

}  // namespace
}  // namespace tc
