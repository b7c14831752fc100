// Session logs: plain text out of terminal output (also when a sequence is cut between two
// reads), the folder a server's name becomes, and the files' modes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "native/temp_dir.h"
#include "terminal/session_logs.h"

namespace tc {
namespace {

std::string plain(const std::vector<std::string>& pieces, std::string_view stamp = "") {
    PlainText text;
    std::string out;
    for (const auto& p : pieces) text.append(p, out, stamp);
    return out;
}

TEST(SessionLog, PlainTextLeavesOutEscapeSequencesAndControlCharacters) {
    const std::string colourful =
        "\x1b]0;user@host: ~\x07"            // window title (OSC ended by BEL)
        "\x1b[01;32muser@host\x1b[00m:$ ls\r\n"  // colours, CR LF
        "a\tb\x1b(B\x1b[K\x08\x07\r\n"           // tab kept; charset, erase, backspace, bell dropped
        "\x1bP1$r0m\x1b\\한글\n";                 // a device control string ended by ST
    const std::string expected = "user@host:$ ls\na\tb\n한글\n";
    EXPECT_EQ(plain({colourful}), expected);
    // Cut anywhere, even inside a sequence, the result is the same.
    for (std::size_t i = 0; i <= colourful.size(); ++i) {
        EXPECT_EQ(plain({colourful.substr(0, i), colourful.substr(i)}), expected) << i;
    }
    EXPECT_EQ(plain({"one\r\n\r\ntwo\n", "three"}, "[T] "), "[T] one\n\n[T] two\n[T] three");
}

TEST(SessionLog, AServerNameIsOneSafeFolderName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"web-01", "web-01"},
        {"운영 서버", "운영 서버"},
        {"../../etc", "_._.._etc"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {".hidden", "_hidden"},
        {std::string("a\0b\nc", 5), "a_b_c"},
    };
    for (const auto& [name, folder] : cases) EXPECT_EQ(log_folder_name(name), folder) << name;
    // A long Hangul name is cut at a character boundary: 100 bytes hold 33 syllables.
    std::string long_name;
    for (int i = 0; i < 40; ++i) long_name += "가";
    EXPECT_EQ(log_folder_name(long_name).size(), 99u);
}

TEST(SessionLog, LogsAreReadableByTheUserOnlyAndEndWithTheSession) {
    test::TempDir dir;
    SessionLogs logs(dir.path() / "logs");
    const SessionKey id{1, 7};
    auto path = logs.start(id, "prod/db", LogStyle{.plain = true});
    ASSERT_TRUE(path) << path.error().message();
    logs.write(id, "\x1b[1mhello\x1b[0m\r\n");
    logs.write(SessionKey{2, 7}, "another page's terminal\n");
    logs.stop(id);
    logs.write(id, "after the end\n");
    EXPECT_EQ(test::file_bytes(*path), "hello\n");

    struct stat file {}, folder {}, root {};
    ASSERT_EQ(::stat(path->c_str(), &file), 0);
    ASSERT_EQ(::stat((dir.path() / "logs" / "prod_db").c_str(), &folder), 0);
    ASSERT_EQ(::stat((dir.path() / "logs").c_str(), &root), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), dir.path() / "logs" / "prod_db");

    // Raw keeps every byte; a second log in the same second gets a name of its own.
    auto raw = logs.start(id, "prod/db", LogStyle{.plain = false});
    ASSERT_TRUE(raw);
    EXPECT_NE(*raw, *path);
    logs.write(id, "\x1b[1mhello\r\n");
    logs.end_page(1);
    logs.write(id, "gone\n");
    EXPECT_EQ(test::file_bytes(*raw), "\x1b[1mhello\r\n");
}

}  // namespace
}  // namespace tc
