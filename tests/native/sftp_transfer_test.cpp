// Transfers against a real sshd: progress events and their pct values, finished events, the
// failure texts, and the bytes that arrive.
#include <sys/stat.h>

#include <fstream>

#include "native/sftp_test_support.h"
#include "sftp/sftp_commands.h"

namespace tc {
namespace {
namespace fs = std::filesystem;
using test::RecordedEvent;
using test::SftpTest;

class SftpTransferTest : public SftpTest {
  protected:
    void SetUp() override {
        SftpTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        connect(1);
    }
    std::vector<json> payloads(const std::string& name) const {
        std::vector<json> out;
        for (const auto& e : log_.events()) {
            if (e.name == name) out.push_back(e.payload);
        }
        return out;
    }
    fs::path local(const std::string& name) const { return local_.path() / name; }
    static void write_local(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

TEST_F(SftpTransferTest, QueuedUploadReportsEveryPieceThenItsEnd) {
    const std::string bytes = test::patterned_bytes(200 * 1024);
    write_local(local("200k"), bytes);
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, test::key(1), 7, local("200k").string(), "up.bin"));
    ASSERT_TRUE(log_.wait_for("sftp-upload-finished",
                              {{"id", 1}, {"uploadId", 7}, {"ok", true}, {"error", nullptr}}));

    const std::vector<json> expected = {
        {{"id", 1}, {"uploadId", 7}, {"pct", 32}},
        {{"id", 1}, {"uploadId", 7}, {"pct", 64}},
        {{"id", 1}, {"uploadId", 7}, {"pct", 96}},
        {{"id", 1}, {"uploadId", 7}, {"pct", 99}},
    };
    EXPECT_EQ(payloads("sftp-upload-progress"), expected);
    // The finished event comes last.
    EXPECT_EQ(log_.events().back().name, "sftp-upload-finished");
    EXPECT_EQ(test::read_all(remote_home() / "up.bin"), bytes);
    struct stat st {};
    ASSERT_EQ(stat((remote_home() / "up.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(SftpTransferTest, EmptyFileDownloadsWithoutProgress) {
    make_file(remote_home() / "empty", "");
    write_local(local("stale"), "old content");
    ASSERT_TRUE(sftp_download_to_async(*sftp_, test::key(1), 3, "empty", local("stale").string()));
    ASSERT_TRUE(log_.wait_for("sftp-download-finished",
                              {{"id", 1}, {"downloadId", 3}, {"ok", true}, {"error", nullptr}}));
    EXPECT_TRUE(payloads("sftp-download-progress").empty());
    EXPECT_TRUE(fs::exists(local("stale")));
    EXPECT_EQ(fs::file_size(local("stale")), 0u);
}

TEST_F(SftpTransferTest, FailedTransfersSayWhy) {
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, test::key(1), 1, local("absent").string(), "never"));
    ASSERT_TRUE(
        log_.wait_for("sftp-upload-finished",
                      {{"id", 1},
                       {"uploadId", 1},
                       {"ok", false},
                       {"error", "파일 읽기 실패: No such file or directory (os error 2)"}}));
    EXPECT_FALSE(fs::exists(remote_home() / "never"));

    fs::create_directories(remote_home() / "roots");
    chmod((remote_home() / "roots").c_str(), 0755);
    write_local(local("small"), "data");
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, test::key(1), 2, local("small").string(), "roots/refused"));
    RecordedEvent refused;
    ASSERT_TRUE(log_.wait_for([&](const RecordedEvent& e) {
        if (e.name != "sftp-upload-finished" || e.payload["uploadId"] != 2) return false;
        refused = e;
        return true;
    }));
    EXPECT_EQ(refused.payload["ok"], false);
    EXPECT_TRUE(refused.payload["error"].get<std::string>().starts_with("[SFTP(3)] "))
        << refused.payload.dump();
    EXPECT_FALSE(fs::exists(remote_home() / "roots" / "refused"));

    // A download that cannot open its remote file leaves the local side alone.
    write_local(local("keep"), "keep");
    auto missing = test::answer_of(&sftp_download_to, *sftp_, test::key(1), "no-such-file", local("keep").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with("[SFTP(2)] ")) << missing.error().message();
    EXPECT_EQ(test::read_all(local("keep")), "keep");
    // The synchronous form fails the command instead of reporting an event.
    auto unreadable = test::answer_of(&sftp_upload_file, *sftp_, test::key(1), local("absent").string(), "never");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message(),
              "파일 읽기 실패: No such file or directory (os error 2)");
}

TEST_F(SftpTransferTest, SynchronousFormsReportProgressButNoEnd) {
    const std::string bytes = test::patterned_bytes(3 * 1024 * 1024 + 12345);
    make_file(remote_home() / "source.bin", bytes);

    ASSERT_TRUE(test::answer_of(&sftp_download_to, *sftp_, test::key(1), "source.bin", local("copy.bin").string()));
    EXPECT_EQ(test::read_all(local("copy.bin")), bytes);
    const auto progress = payloads("sftp-download-progress");
    ASSERT_FALSE(progress.empty());
    int last = -1;
    for (const auto& p : progress) {
        EXPECT_EQ(p["downloadId"], nullptr) << p.dump();
        EXPECT_GE(p["pct"].get<int>(), last);
        last = p["pct"].get<int>();
    }
    EXPECT_EQ(last, 99);
    EXPECT_TRUE(payloads("sftp-download-finished").empty());

    // To memory: the bytes come back, progress without a transfer number at all.
    auto in_memory = test::answer_of(&sftp_download, *sftp_, test::key(1), "source.bin");
    ASSERT_TRUE(in_memory) << in_memory.error().message();
    EXPECT_EQ(std::string(in_memory->begin(), in_memory->end()), bytes);
    const auto all_progress = payloads("sftp-download-progress");
    ASSERT_GT(all_progress.size(), progress.size());
    EXPECT_EQ(all_progress.back(), json({{"id", 1}, {"pct", 99}}));

    // Uploads, from memory (no events) and from a file (progress with a null number).
    ASSERT_TRUE(test::answer_of(&sftp_upload, *sftp_, test::key(1), "from-memory.bin", ByteList(bytes.begin(), bytes.end())));
    EXPECT_EQ(test::read_all(remote_home() / "from-memory.bin"), bytes);
    EXPECT_TRUE(payloads("sftp-upload-progress").empty());
    ASSERT_TRUE(test::answer_of(&sftp_upload_file, *sftp_, test::key(1), local("copy.bin").string(), "from-file.bin"));
    EXPECT_EQ(test::read_all(remote_home() / "from-file.bin"), bytes);
    const auto uploads = payloads("sftp-upload-progress");
    // One event per 64 KiB piece.
    EXPECT_EQ(uploads.size(), (bytes.size() + 65535) / 65536);
    EXPECT_EQ(uploads.back(), json({{"id", 1}, {"uploadId", nullptr}, {"pct", 99}}));
    EXPECT_TRUE(payloads("sftp-upload-finished").empty());
}

TEST_F(SftpTransferTest, DownloadsFolderFileIsOverwritten) {
    make_file(remote_home() / "report.txt", "new");
    fs::create_directories(local_.path() / "Downloads");
    write_local(local_.path() / "Downloads" / "report.txt", "old and longer");
    ASSERT_TRUE(sftp_download_to_downloads_async(*sftp_, test::key(1), 9, "report.txt", "report.txt"));
    ASSERT_TRUE(log_.wait_for("sftp-download-finished",
                              {{"id", 1}, {"downloadId", 9}, {"ok", true}, {"error", nullptr}}));
    EXPECT_EQ(test::read_all(local_.path() / "Downloads" / "report.txt"), "new");
}

TEST_F(SftpTransferTest, DownloadsFolderNameMustStayInside) {
    make_file(remote_home() / "report.txt", "new");
    fs::create_directories(local_.path() / "Downloads");
    for (const std::string name : {"", ".", "..", "../escape.txt", "/tmp/escape.txt", "sub/x.txt"}) {
        auto queued = sftp_download_to_downloads_async(*sftp_, test::key(1), 9, "report.txt", name);
        ASSERT_FALSE(queued) << name;
        EXPECT_EQ(queued.error().message(), "허용되지 않는 파일 이름: " + name);
    }
    EXPECT_TRUE(payloads("sftp-download-finished").empty());
}

}  // namespace
}  // namespace tc
