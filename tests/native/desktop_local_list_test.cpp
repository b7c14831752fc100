// The local listing against real folders, and the shared entry form and order.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "files/file_entry.h"
#include "desktop/local_list.h"
#include "desktop/passwd_names.h"
#include "desktop_fixture.h"
#include "host/bridge.h"
#include "host/command_table.h"

namespace tc {
namespace {

using test::ScratchDir;
using test::write_file;

// Checks the local listing with its error texts, its reply through the bridge, the listing order,
// the permission text and the owner lookup in passwd text. The listing cases build a scratch
// folder, list it and compare the entries field by field, while the order, permission and parser
// cases work mainly on values made in memory. Reducing entries to their names lets one comparison
// cover both the order and the absence of extra entries. The case that gives a file to another
// user needs root and is skipped otherwise.
std::vector<std::string> names_of(const std::vector<FileEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// The result points into the given vector, so the vector must outlive it. A missing name throws,
// which GoogleTest reports as a failure of the running test.
const FileEntry& entry(const std::vector<FileEntry>& entries, const std::string& name) {
    for (const auto& e : entries) {
        if (e.name == name) return e;
    }
    throw std::runtime_error("no entry " + name);
}

// A user without a passwd entry, as is common in containers, is expected under the number, just as
// the listing shows an unnamed owner.
std::string my_user_name() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : std::to_string(geteuid());
}

TEST(LocalList, DescribesEachEntryAndEachLinkByItsTarget) {
    ScratchDir dir;
    mkdir((dir / "sub").c_str(), 0750);
    // The mode given to mkdir is cut by the umask: under 077, 0750 would become 0700. chmod sets
    // it exactly.
    chmod((dir / "sub").c_str(), 0750);
    write_file(dir / "notes.txt", "hello");
    chmod((dir / "notes.txt").c_str(), 0640);
    // A relative target is resolved from the folder that holds the link, so these links work
    // whatever the current folder is.
    ASSERT_EQ(symlink("sub", (dir / "link-to-sub").c_str()), 0);
    ASSERT_EQ(symlink("notes.txt", (dir / "link-to-file").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", (dir / "link-to-pipe").c_str()), 0);
    write_file(dir / ".hidden", "x");
    mkdir((dir / ".hidden-dir").c_str(), 0755);
    // The first slot, the access time, is left alone; the second sets the modification time. This
    // has to follow the write, which would move the time again.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    utimensat(AT_FDCWD, (dir / "notes.txt").c_str(), times, AT_SYMLINK_NOFOLLOW);

    // The two dot entries, a file and a folder, are on disk but absent from the names expected
    // below.
    auto listed = local_list(dir.path().string());
    ASSERT_TRUE(listed) << listed.error().message();
    // A link to a folder sorts with the folders.
    EXPECT_EQ(names_of(*listed),
              (std::vector<std::string>{"link-to-sub", "sub", "dangling", "link-to-file",
                                        "link-to-pipe", "notes.txt", "pipe"}));

    const auto& sub = entry(*listed, "sub");
    EXPECT_TRUE(sub.is_dir);
    EXPECT_FALSE(sub.is_link);
    // Folders report 0, not the size the file system keeps for the directory itself.
    EXPECT_EQ(sub.size, 0u);
    EXPECT_EQ(sub.permissions, "drwxr-x---");
    EXPECT_EQ(sub.path, dir / "sub");

    const auto& notes = entry(*listed, "notes.txt");
    EXPECT_FALSE(notes.is_dir);
    EXPECT_EQ(notes.size, 5u);
    EXPECT_EQ(notes.modified, 1700000000);
    EXPECT_EQ(notes.permissions, "-rw-r-----");
    EXPECT_EQ(notes.owner, my_user_name());
    EXPECT_FALSE(notes.is_link || notes.is_special);

    // name, is_dir, is_link, is_special, size, permissions
    struct Case {
        const char* name;
        bool is_dir, is_link, is_special;
        std::uint64_t size;
        const char* permissions;
    };
    // A link shows its target's size and permissions: link-to-file has the 5 bytes and the 0640 of
    // notes.txt. A dangling link has only its own mode, rwxrwxrwx on Linux, and counts as special
    // with size 0. The first character is only "d" or "-", so neither links nor pipes get a letter
    // of their own.
    for (const Case& c : {
             Case{"link-to-sub", true, true, false, 0, "drwxr-x---"},
             Case{"link-to-file", false, true, false, 5, "-rw-r-----"},
             Case{"dangling", false, true, true, 0, "-rwxrwxrwx"},
             Case{"pipe", false, false, true, 0, "-rw-------"},
             Case{"link-to-pipe", false, true, true, 0, "-rw-------"},
         }) {
        const auto& e = entry(*listed, c.name);
        EXPECT_EQ(e.is_dir, c.is_dir) << c.name;
        EXPECT_EQ(e.is_link, c.is_link) << c.name;
        EXPECT_EQ(e.is_special, c.is_special) << c.name;
        EXPECT_EQ(e.size, c.size) << c.name;
        EXPECT_EQ(e.permissions, c.permissions) << c.name;
    }
    // Only notes.txt was given this time, so seeing it on the link proves that it was read from
    // the target.
    EXPECT_EQ(entry(*listed, "link-to-file").modified, 1700000000);
}

TEST(LocalList, OnlyDotFilesGivesNothing) {
    ScratchDir dir;
    write_file(dir / ".bashrc", "x");
    mkdir((dir / ".config").c_str(), 0755);
    auto listed = local_list(dir.path().string());
    ASSERT_TRUE(listed);
    // A folder with nothing visible is a success with no entries, not an error.
    EXPECT_TRUE(listed->empty());
}

TEST(LocalList, PathJoinsWithOneSlash) {
    ScratchDir dir;
    write_file(dir / "f", "");
    auto with_slash = local_list(dir.path().string() + "/");
    ASSERT_TRUE(with_slash);
    EXPECT_EQ(with_slash->at(0).path, dir / "f");
    // An empty base gives the bare name; adding a slash would turn a relative path into one under
    // the root.
    EXPECT_EQ(join_path("", "f"), "f");
    EXPECT_EQ(join_path("/", "f"), "/f");
    EXPECT_EQ(join_path("a/b", "f"), "a/b/f");
}

TEST(LocalList, UnknownOwnerShowsTheNumber) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ScratchDir dir;
    write_file(dir / "orphan", "");
    ASSERT_EQ(lchown((dir / "orphan").c_str(), 54321, 54321), 0);
    // Checks the assumption behind the expected number, so a machine that does name this id fails
    // with a clear message.
    ASSERT_EQ(getpwuid(54321), nullptr) << "uid 54321 unexpectedly has a name here";
    auto listed = local_list(dir.path().string());
    ASSERT_TRUE(listed);
    EXPECT_EQ(entry(*listed, "orphan").owner, "54321");
}

TEST(LocalList, NamesThatAreNotUtf8AreMadeValid) {
    ScratchDir dir;
    // E9 wants continuation bytes but meets "-", and FF never occurs in UTF-8, so each of them
    // turns into one U+FFFD. The file system must accept such names for this test to work.
    write_file(dir.path().string() + "/caf\xe9-\xff.txt", "");
    auto listed = local_list(dir.path().string());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->at(0).name, "caf\xEF\xBF\xBD-\xEF\xBF\xBD.txt");
    // The path has to be valid as well, since it goes out in the same reply. It therefore cannot
    // hold the bytes on disk and does not lead back to this file.
    EXPECT_TRUE(g_utf8_validate(listed->at(0).path.data(), -1, nullptr));
}

TEST(LocalList, FailuresCarryTheSystemText) {
    ScratchDir dir;
    write_file(dir / "plain", "x");
    const std::string long_name(300, 'n');
    std::string deep_path = dir.path().string();
    while (deep_path.size() < 5000) deep_path += "/abcdefgh";
    struct Case {
        std::string name, path, text;
    };
    // Two limits share error 36: a single name of 300 bytes, and a path of over 5000 bytes whose
    // added parts are short but which exceeds the 4096 Linux accepts. With the NUL, a C call would
    // stop early and list the scratch folder itself, so a success there would be wrong.
    for (const auto& c : std::vector<Case>{
             {"missing", dir / "nope", "No such file or directory (os error 2)"},
             {"a file", dir / "plain", "Not a directory (os error 20)"},
             {"component too long", dir / long_name, "File name too long (os error 36)"},
             {"path too long", deep_path, "File name too long (os error 36)"},
             {"NUL inside", dir.path().string() + std::string("\0/etc", 5),
              "Invalid argument (os error 22)"},
             {"empty", "", "No such file or directory (os error 2)"},
         }) {
        auto r = local_list(c.path);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message(), c.text) << c.name;
    }
}

TEST(LocalList, FolderWithoutPermissionFails) {
    ScratchDir dir;
    mkdir((dir / "locked").c_str(), 0700);
    const std::string locked = dir / "locked";
    const std::string out = test::as_unprivileged([&] {
        auto r = local_list(locked);
        return r ? std::string("listed") : r.error().message();
    });
    EXPECT_EQ(out, "Permission denied (os error 13)");
}

TEST(LocalList, ReplyThroughTheBridgeHasTheEntryForm) {
    ScratchDir dir;
    write_file(dir / "a.txt", "abc");
    // State and executor are declared before the bridge, so they are destroyed after it.
    ManagedState state;
    Executor executor(1);
    Bridge bridge(command_table(), state, executor);
    std::string reply;
    bridge.handle(
        to_text(
            json{{"invoke", "local_list"}, {"id", 1}, {"args", {{"path", dir.path().string()}}}}),
        1, [&](std::string r) { reply = std::move(r); });
    // The reply is parsed as soon as handle returns, so the callback must have run by then.
    const json ok = json::parse(reply).at("ok");
    ASSERT_EQ(ok.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : ok[0].items()) keys.push_back(k);
    // The keys are compared in the order sent, which is not alphabetical, so the json type has to
    // keep insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "is_dir", "size", "modified",
                                              "permissions", "owner", "is_link", "is_special"}));
    EXPECT_EQ(ok[0]["size"], 3);
    EXPECT_EQ(ok[0]["is_dir"], false);
}

TEST(ListingOrder, DirectoriesFirstThenLowerCasedBytesStable) {
    // Only the name and the folder flag differ between entries; all other fields keep their
    // defaults, so nothing else can settle a tie.
    auto make = [](const char* name, bool dir) {
        FileEntry e;
        e.name = name;
        e.is_dir = dir;
        return e;
    };
    // As a server might return them: equal lower-cased names keep this order.
    std::vector<FileEntry> entries = {make("b", false), make("A", false), make("a", false),
                                      make("Z", true), make("c", true)};
    // Folders lead, with "c" before "Z" because "Z" is compared as "z". "A" and "a" are equal once
    // lower-cased and stay as they came.
    sort_in_listing_order(entries);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"c", "Z", "A", "a", "b"}));

    // The same pair the other way round: a sort that broke ties by case would pass only one of the
    // two checks.
    entries = {make("a", false), make("A", false)};
    sort_in_listing_order(entries);
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"a", "A"}));

    // Byte order of the lower-cased text: "_" (0x5F) before "z", a prefix first, non-ASCII last,
    // "Ä" ranks with "ä" and "İ" as "i" + combining dot, after "i".
    entries = {make("zeta", false), make("Äpfel", false), make("_x", false), make("ab", false),
               make("a", false),    make("äb", false),    make("İx", false), make("iz", false)};
    // "İx" is compared as 69 CC 87 78 and "iz" as 69 7A, so "iz" comes first. "Äpfel" and "äb"
    // both start with C3 A4, so the next letter decides and "äb" leads.
    sort_in_listing_order(entries);
    EXPECT_EQ(names_of(entries),
              (std::vector<std::string>{"_x", "a", "ab", "iz", "İx", "zeta", "äb", "Äpfel"}));
}

TEST(FileEntryForm, PermissionStrings) {
    struct Case {
        std::uint32_t mode;
        bool is_dir;
        const char* text;
    };
    // The first character follows the flag, not the type bits: 0120777 is the mode of a link and
    // still starts with "-". In 0421 each digit fills one group: 4 gives r--, 2 gives -w-, 1 gives
    // --x.
    for (const auto& c : std::vector<Case>{
             {040755, true, "drwxr-xr-x"},
             {0100644, false, "-rw-r--r--"},
             {0120777, false, "-rwxrwxrwx"},
             {0104755, false, "-rwxr-xr-x"},  // set-user-id not shown
             {041777, true, "drwxrwxrwx"},    // sticky not shown
             {0, false, "----------"},
             {0421, false, "-r---w---x"},
         }) {
        EXPECT_EQ(perm_string(c.mode, c.is_dir), c.text) << std::oct << c.mode;
    }
    EXPECT_EQ(FileEntry{}.permissions, "----------");
}

TEST(PasswdNames, FirstMatchingLineNamesTheId) {
    // The lines mix odd but usable forms with ones that must be skipped: too few fields, an id
    // that is not a number, and 4294967296, one more than 32 bits can hold.
    const PasswdNames names = PasswdNames::parse(
        "root:x:0:0:root:/root:/bin/bash\n"
        "short:x\n"
        "dos:x:1001:1001::/home/dos:/bin/sh\r\n"
        "plus:x:+1002:1002::/:/bin/sh\n"
        "zeros:x:0007:7::/:/bin/sh\n"
        "first:x:1003:1003::/:/bin/sh\n"
        "second:x:1003:1003::/:/bin/sh\n"
        "huge:x:4294967296:1::/:/bin/sh\n"
        "word:x:abc:1::/:/bin/sh\n"
        "twofields:1004\n"
        "nolf:x:1005:1005");
    struct Case {
        std::uint32_t uid;
        const char* owner;
    };
    // "+1002" and "0007" are read as 1002 and 7, and the last line counts without a line feed. The
    // id that is too large is dropped, not clamped, so 4294967295 stays unnamed and shows as its
    // number, as 1004 and 42 do.
    for (const auto& c : std::vector<Case>{
             {0, "root"},
             {1001, "dos"},
             {1002, "plus"},
             {7, "zeros"},
             {1003, "first"},
             {1004, "1004"},
             {1005, "nolf"},
             {4294967295u, "4294967295"},
             {42, "42"},
         }) {
        EXPECT_EQ(names.owner(c.uid), c.owner) << c.uid;
    }
    // A file that cannot be opened gives a table without names, not an error, so even id 0 shows
    // as its number.
    EXPECT_EQ(PasswdNames::load("/nonexistent/passwd").owner(0), "0");
}

}  // namespace
}  // namespace tc
