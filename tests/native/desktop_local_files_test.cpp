// The local file commands against real folders: home, delete, mkdir, reads, writes, opener.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "desktop/local_files.h"
#include "desktop_fixture.h"

namespace tc {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::write_file;

// Sets an environment variable for one test and puts the old value back.
class EnvOverride {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // literals. The old value is copied before the change, because the text getenv points to may
    // not survive setenv.
    EnvOverride(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value removes the variable, which is not the same as setting it to an empty text.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvOverride() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    // Empty when the variable was not set before; the destructor then removes it again.
    std::optional<std::string> old_;
};

TEST(LocalHome, FromHomeOrRoot) {
    {
        // Each block ends its override before the next begins, so every case starts from the
        // original HOME.
        EnvOverride home("HOME", "/home/한글");
        EXPECT_EQ(*local_home(), "/home/한글");
    }
    {
        EnvOverride home("HOME", nullptr);
        EXPECT_EQ(*local_home(), "/");
    }
    {
        // A lone E9 at the end opens a UTF-8 sequence that is never completed. Such a value is
        // treated like a missing one and gives the root folder.
        EnvOverride home("HOME", "/home/caf\xe9");
        EXPECT_EQ(*local_home(), "/");
    }
}

TEST(LocalDelete, FileModeOnAFolderFailsAndRemovesNothing) {
    ScratchDir dir;
    mkdir((dir / "keep").c_str(), 0755);
    write_file(dir / "keep/inside", "x");
    // The flag has to match what is on disk: false asks for a file, so a folder is refused as a
    // whole and its content stays.
    auto st = local_delete(dir / "keep", false);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "Is a directory (os error 21)");
    EXPECT_TRUE(fs::exists(dir / "keep/inside"));
}

TEST(LocalDelete, FolderModeRemovesTheTreeButNotWhatLinksPointTo) {
    ScratchDir dir;
    mkdir((dir / "outside").c_str(), 0755);
    write_file(dir / "outside/precious", "x");
    fs::create_directories(dir / "tree/a/b/c");
    write_file(dir / "tree/a/b/c/deep", "x");
    write_file(dir / "tree/top", "x");
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/a/link").c_str()), 0);
    // A dangling link has no target to examine, so a walk that followed links would fail here and
    // leave the tree half removed.
    ASSERT_EQ(symlink("/nonexistent", (dir / "tree/dangling").c_str()), 0);

    ASSERT_TRUE(local_delete(dir / "tree", true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
    // Following tree/a/link would have emptied the outside folder and taken this file with it.
    EXPECT_TRUE(fs::exists(dir / "outside/precious"));
}

TEST(LocalDelete, FolderModeRefusesAFileAndRemovesALinkItself) {
    ScratchDir dir;
    write_file(dir / "file", "x");
    // The mismatch the other way round: folder mode on a plain file fails and does not fall back
    // to removing the file.
    auto st = local_delete(dir / "file", true);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "Not a directory (os error 20)");
    EXPECT_TRUE(fs::exists(dir / "file"));

    // Listings show a link to a folder as a folder: deleting it as one takes only the link.
    mkdir((dir / "target").c_str(), 0755);
    write_file(dir / "target/kept", "x");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    ASSERT_TRUE(local_delete(dir / "link", true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
    EXPECT_TRUE(fs::exists(dir / "target/kept"));
}

TEST(LocalDelete, FileAndFailures) {
    ScratchDir dir;
    write_file(dir / "gone", "x");
    EXPECT_TRUE(local_delete(dir / "gone", false));
    EXPECT_FALSE(fs::exists(dir / "gone"));
    // A path that is already gone is an error in both modes, not a silent success.
    auto st = local_delete(dir / "gone", false);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "No such file or directory (os error 2)");
    st = local_delete(dir / "gone", true);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "No such file or directory (os error 2)");
}

TEST(LocalDelete, StopsAtTheFirstFailureAndKeepsTheRest) {
    ScratchDir dir;
    // Everything is the unprivileged user's except one folder whose file it may not remove.
    fs::create_directories(dir / "tree/locked");
    write_file(dir / "tree/locked/stays", "x");
    write_file(dir / "tree/loose", "x");
    if (geteuid() == 0) {
        // Removing a file needs write permission on its folder, not on the file. Nobody gets the
        // tree and the loose file, while "locked" and its content stay with root, so only the
        // delete inside "locked" is refused.
        for (const char* p : {"tree", "tree/loose"})
            ASSERT_EQ(lchown((dir / p).c_str(), test::kNobody, test::kNobody), 0);
    }
    // As root, 0755 is enough, because nobody has no write bit on root's folder. As an ordinary
    // user the folder is our own, so its write bit must go to get the same refusal.
    chmod((dir / "tree/locked").c_str(), geteuid() == 0 ? 0755 : 0555);
    const std::string tree = dir / "tree";
    // The lambda may run in a forked child, where a failed assertion or a changed variable would
    // be lost to this process. Its outcome therefore comes back as text.
    const std::string out = test::as_unprivileged([&] {
        auto st = local_delete(tree, true);
        return st ? std::string("deleted") : st.error().message();
    });
    chmod((dir / "tree/locked").c_str(), 0755);
    // The loose file is not checked, since whether it is gone depends on which entry the delete
    // meets first.
    EXPECT_EQ(out, "Permission denied (os error 13)");
    EXPECT_TRUE(fs::exists(dir / "tree/locked/stays"));
    EXPECT_TRUE(fs::exists(dir / "tree"));
}

TEST(LocalMkdirAll, CreatesEveryMissingLevel) {
    ScratchDir dir;
    // The mask is fixed so that the 0755 expected below does not depend on the shell that started
    // the tests.
    const mode_t old = umask(022);
    // Doubled and trailing slashes add no level: "a/b//c/" makes a, a/b and a/b/c.
    ASSERT_TRUE(local_mkdir_all(dir / "a/b//c/"));
    umask(old);
    for (const char* p : {"a", "a/b", "a/b/c"}) {
        struct stat st;
        ASSERT_EQ(stat((dir / p).c_str(), &st), 0) << p;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << p;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << p;
    }
    EXPECT_TRUE(local_mkdir_all(dir / "a/b"));  // existing is fine
    // An empty path names no level to create, so it succeeds.
    EXPECT_TRUE(local_mkdir_all(""));

    write_file(dir / "file", "x");
    struct Case {
        std::string path, text;
    };
    // A file as the last part gives error 17, a file in the middle gives 20. A name of 300 bytes
    // is over the 255 that common Linux file systems allow.
    for (const auto& c : std::vector<Case>{
             {dir / "file", "File exists (os error 17)"},
             {dir / "file/sub", "Not a directory (os error 20)"},
             {dir / std::string(300, 'x'), "File name too long (os error 36)"},
         }) {
        auto st = local_mkdir_all(c.path);
        ASSERT_FALSE(st) << c.path;
        EXPECT_EQ(st.error().message(), c.text) << c.path;
    }
}

TEST(ReadLocalFile, BytesOrPrefixedSystemText) {
    ScratchDir dir;
    // The length is given because the first byte is NUL; built from the bare literal, the string
    // would be empty.
    const std::string bytes("\x00\x01\x7f\x80\xfe\xff", 6);
    write_file(dir / "bin", bytes);
    auto r = read_local_file(dir / "bin");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<std::uint8_t>{0, 1, 127, 128, 254, 255}));

    struct Case {
        std::string path, text;
    };
    // /dev/zero reports size 0 and never ends, so its refusal cannot come from the reported size;
    // the limit has to hold for the bytes actually read.
    for (const auto& c : std::vector<Case>{
             {dir / "missing", "파일 읽기 실패: No such file or directory (os error 2)"},
             {dir.path().string(), "파일 읽기 실패: Is a directory (os error 21)"},
             {"/dev/zero", "파일 읽기 실패: File too large (os error 27)"},
         }) {
        auto failed = read_local_file(c.path);
        ASSERT_FALSE(failed) << c.path;
        EXPECT_EQ(failed.error().message(), c.text) << c.path;
    }
}

TEST(ReadLocalFile, TwoGigabytesFailCleanly) {
    ScratchDir dir;
    const std::string big = dir / "big";
    {
        test::write_file(big, "");
        // The LL suffix keeps the shift in 64 bits, since 2 << 30 does not fit a 32-bit int.
        ASSERT_EQ(truncate(big.c_str(), 2LL << 30), 0);  // sparse: no disk used
    }
    auto r = read_local_file(big);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "파일 읽기 실패: File too large (os error 27)");
    // The limit itself still reads.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(kMaxWholeFileRead)), 0);
    // The result is one vector in memory, so this step needs as much memory as the limit allows.
    auto at_limit = read_local_file(big);
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->size(), kMaxWholeFileRead);
}

TEST(ReadLocalFile, PipeWithoutWriterDoesNotHang) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A plain open of a pipe for reading waits until a writer appears. Opened without blocking, it
    // reads as ended at once, hence a success with no bytes.
    auto r = read_local_file(dir / "fifo");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(r->empty());
}

TEST(TextFiles, RoundTripTruncateAndFailures) {
    ScratchDir dir;
    const std::string file = dir / "backup.json";
    // The first text is the longer one, so any part of it left by the second write would show up
    // behind the JSON.
    ASSERT_TRUE(write_text_file(file, std::string(1000, 'x')));
    ASSERT_TRUE(write_text_file(file, "{\"이름\": \"서버\"}"));
    EXPECT_EQ(test::read_file(file), "{\"이름\": \"서버\"}");
    EXPECT_EQ(*read_text_file(file), "{\"이름\": \"서버\"}");

    write_file(dir / "latin1", "caf\xe9");
    // No system call fails here, so the text carries no error number.
    auto bad = read_text_file(dir / "latin1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "stream did not contain valid UTF-8");

    auto missing = read_text_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");

    // Writing does not create missing parent folders, and the failed call leaves nothing behind.
    auto no_folder = write_text_file(dir / "no/such/folder.json", "x");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().message(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(dir / "no"));

    // The explicit length keeps the NUL inside the path. A C call would stop there and write to
    // "x" in the scratch folder, which is why that file is looked for below.
    auto nul = write_text_file(dir.path().string() + std::string("/x\0y", 4), "x");
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().message(), "Invalid argument (os error 22)");
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// The backup holds passwords in clear: neither a new file nor one written over may stay
// readable by others.
TEST(TextFiles, WrittenFileIsOwnerOnly) {
    ScratchDir dir;
    // With an empty mask a new file gets just the mode the writer asks for, so 0600 cannot be owed
    // to the environment.
    const mode_t old_mask = ::umask(0);
    const std::string fresh = dir / "fresh.json";
    ASSERT_TRUE(write_text_file(fresh, "{}"));
    const std::string shared = dir / "shared.json";
    write_file(shared, "old content that is longer");
    // The mode passed to open counts only when a file is created, so an existing file at 0666 has
    // to be tightened separately.
    chmod(shared.c_str(), 0666);
    ASSERT_TRUE(write_text_file(shared, "{\"v\":1}"));
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(test::read_file(shared), "{\"v\":1}");
}

TEST(TextFiles, WriteWithoutPermissionFails) {
    ScratchDir dir;
    const std::string file = dir / "root-only.txt";
    write_file(file, "original");
    chmod(file.c_str(), 0644);
    const std::string out = test::as_unprivileged([&] {
        auto st = write_text_file(file, "changed");
        return st ? std::string("written") : st.error().message();
    });
    // Without root the lambda runs as the file's owner and the write succeeds; the refusal is
    // tested only when nobody meets a file of root's.
    EXPECT_EQ(out, geteuid() == 0 ? "Permission denied (os error 13)" : "written");
    if (geteuid() == 0) {
        EXPECT_EQ(test::read_file(file), "original");
    }
}

TEST(OpenLocalPath, RefusalsCarryAText) {
    ScratchDir dir;
    auto missing = open_local_path(dir / "no-such-file.pdf");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().message().empty());
    // A C call would see only "/tmp", a folder that normally exists, and open that instead.
    auto nul = open_local_path(std::string("/tmp\0/x", 7));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().message(), "Invalid argument (os error 22)");
}

}  // namespace
}  // namespace tc
