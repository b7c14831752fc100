// Transfers against a real sshd: progress events and their pct values, finished events, the
// failure texts, the bytes that arrive, and targets that stay whole when a transfer breaks off
// or is cancelled.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <regex>

#include "common/error_text.h"
#include "common/unique_fd.h"
#include "native/sftp_test_support.h"
#include "sftp/background_flush.h"
#include "sftp/sftp_commands.h"

namespace tc {
namespace {
namespace fs = std::filesystem;
using test::RecordedEvent;
using test::SftpTest;

// Drives uploads and downloads through the service against a live test server and checks both what
// it reports and what ends up on disk. The fixture opens connection 1 before each test, and the
// service's events gather in log_. Queued transfers answer first with whether they were accepted
// and later with a finished event, while the synchronous commands run through test::answer_of give
// their outcome directly. Several tests hook log_.on_event to cut the connection or cancel a
// transfer at a known point of its progress. The log keeps growing through a test, so the order of
// checks matters. A separate test at the end drives BackgroundFlush on bare descriptors with no
// server.
class SftpTransferTest : public SftpTest {
  protected:
    void SetUp() override {
        SftpTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here; without this line connect would run with no usable server behind it.
        if (IsSkipped() || HasFatalFailure()) return;
        connect(1);
    }
    // Filters the whole log in recorded order, so the result includes the events of earlier
    // transfers in the same test. A check for no events of a kind must therefore come before the
    // first transfer that causes one.
    std::vector<json> payloads(const std::string& name) const {
        std::vector<json> out;
        for (const auto& e : log_.events()) {
            if (e.name == name) out.push_back(e.payload);
        }
        return out;
    }
    fs::path local(const std::string& name) const { return local_.path() / name; }
    static void write_local(const fs::path& p, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed when the statement ends, and the
        // file is complete before a transfer reads it. An existing file is cut to the new content.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // The names in `dir` that a transfer's temporary or set-aside file would have.
    static std::vector<std::string> leftovers(const fs::path& dir) {
        std::vector<std::string> out;
        // Looks only at direct entries of the folder, not into subfolders, so callers pass the
        // folder that holds the target itself.
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.find(".tidecrest-") != std::string::npos) out.push_back(name);
        }
        return out;
    }
    // Waits for the finished event of one transfer and copies its payload out of the predicate. A
    // wait that gives up is a non-fatal failure, and the caller then gets a null json.
    json finished(const std::string& name, const char* key, std::uint64_t number) const {
        json found;
        EXPECT_TRUE(log_.wait_for([&](const RecordedEvent& e) {
            // The name is compared first because other events need not carry an object: indexing a
            // bare number by a key throws.
            if (e.name != name || e.payload[key] != number) return false;
            found = e.payload;
            return true;
        })) << name
            << " " << number;
        return found;
    }
};

TEST_F(SftpTransferTest, QueuedUploadReportsEveryPieceThenItsEnd) {
    // 200 KiB is 204800 bytes: three full pieces of 65536 and a last one of 8192, hence four
    // progress events.
    const std::string bytes = test::patterned_bytes(200 * 1024);
    write_local(local("200k"), bytes);
    // A true result here only says that the upload was queued. Whether it worked is known from the
    // finished event.
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 7, local("200k").string(),
                                       "up.bin"));
    ASSERT_TRUE(log_.wait_for(
        "sftp-upload-finished",
        {{"id", 1}, {"uploadId", 7}, {"ok", true}, {"error", nullptr}, {"cancelled", false}}));

    // The percentage is rounded down: 65536 * 100 / 204800 is 32. The last piece would give 100
    // but is held at 99, even though done equals total; completion is told by the finished event
    // alone.
    const std::vector<json> expected = {
        {{"id", 1}, {"uploadId", 7}, {"pct", 32}, {"done", 65536}, {"total", 204800}},
        {{"id", 1}, {"uploadId", 7}, {"pct", 64}, {"done", 131072}, {"total", 204800}},
        {{"id", 1}, {"uploadId", 7}, {"pct", 96}, {"done", 196608}, {"total", 204800}},
        {{"id", 1}, {"uploadId", 7}, {"pct", 99}, {"done", 204800}, {"total", 204800}},
    };
    EXPECT_EQ(payloads("sftp-upload-progress"), expected);
    // The finished event comes last.
    EXPECT_EQ(log_.events().back().name, "sftp-upload-finished");
    EXPECT_EQ(test::read_all(remote_home() / "up.bin"), bytes);
    struct stat st {};
    ASSERT_EQ(stat((remote_home() / "up.bin").c_str(), &st), 0);
    // Expects a umask of 022 when the local file was made: the stream asks for 0666, 0666 & ~022
    // is 0644, and the upload carries the source's mode over.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(SftpTransferTest, EmptyFileDownloadsWithoutProgress) {
    make_file(remote_home() / "empty", "");
    // The target already holds 11 bytes, so a download that skipped the write because nothing
    // arrived would leave them there and fail the size check below.
    write_local(local("stale"), "old content");
    ASSERT_TRUE(sftp_download_to_async(*sftp_, cancels_, test::key(1), 3, "empty",
                                       local("stale").string()));
    ASSERT_TRUE(log_.wait_for(
        "sftp-download-finished",
        {{"id", 1}, {"downloadId", 3}, {"ok", true}, {"error", nullptr}, {"cancelled", false}}));
    // With a total of zero there is no piece to report and no percentage to work out, so the
    // finished event is the only sign of this transfer.
    EXPECT_TRUE(payloads("sftp-download-progress").empty());
    EXPECT_TRUE(fs::exists(local("stale")));
    EXPECT_EQ(fs::file_size(local("stale")), 0u);
}

TEST_F(SftpTransferTest, FailedTransfersSayWhy) {
    // The missing local file does not stop the queueing. The error shows up only in the event,
    // with the system's own text after the prefix.
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 1, local("absent").string(),
                                       "never"));
    ASSERT_TRUE(log_.wait_for("sftp-upload-finished",
                              {{"id", 1},
                               {"uploadId", 1},
                               {"ok", false},
                               {"error", "파일 읽기 실패: No such file or directory (os error 2)"},
                               {"cancelled", false}}));
    EXPECT_FALSE(fs::exists(remote_home() / "never"));

    fs::create_directories(remote_home() / "roots");
    // 0755 leaves writing to the folder's owner, the account that runs the test. The refusal below
    // relies on the server session belonging to a different account.
    chmod((remote_home() / "roots").c_str(), 0755);
    write_local(local("small"), "data");
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 2, local("small").string(),
                                       "roots/refused"));
    RecordedEvent refused;
    // The payload is captured rather than matched whole because the text after the status code
    // comes from the server. Only the code is fixed: in the SFTP protocol 3 is permission denied,
    // and 2, used below, is no such file.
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
    auto missing = test::answer_of(&sftp_download_to, *sftp_, test::key(1), "no-such-file",
                                   local("keep").string());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message().starts_with("[SFTP(2)] ")) << missing.error().message();
    // The local file had content before the attempt, so this fails if the target is opened for
    // writing before the remote file is known to open.
    EXPECT_EQ(test::read_all(local("keep")), "keep");
    // The synchronous form fails the command instead of reporting an event.
    auto unreadable =
        test::answer_of(&sftp_upload_file, *sftp_, test::key(1), local("absent").string(), "never");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message(),
              "파일 읽기 실패: No such file or directory (os error 2)");
}

TEST_F(SftpTransferTest, SynchronousFormsReportProgressButNoEnd) {
    // The odd 12345 bytes make the last piece shorter than the others, so a loop that handles only
    // full pieces would lose the tail.
    const std::string bytes = test::patterned_bytes(3 * 1024 * 1024 + 12345);
    make_file(remote_home() / "source.bin", bytes);

    ASSERT_TRUE(test::answer_of(&sftp_download_to, *sftp_, test::key(1), "source.bin",
                                local("copy.bin").string()));
    EXPECT_EQ(test::read_all(local("copy.bin")), bytes);
    const auto progress = payloads("sftp-download-progress");
    ASSERT_FALSE(progress.empty());
    // Starts below zero so that a first percentage of 0 would pass too. From there the values may
    // repeat but never go down.
    int last = -1;
    for (const auto& p : progress) {
        // The key has to be there with a null value, which differs from the in-memory download
        // below, whose events have no such key.
        EXPECT_EQ(p["downloadId"], nullptr) << p.dump();
        EXPECT_GE(p["pct"].get<int>(), last);
        last = p["pct"].get<int>();
    }
    EXPECT_EQ(last, 99);
    // The caller already has the outcome from the command itself, so a finished event here would
    // tell it a second time.
    EXPECT_TRUE(payloads("sftp-download-finished").empty());

    // To memory: the bytes come back, progress without a transfer number at all.
    auto in_memory = test::answer_of(&sftp_download, *sftp_, test::key(1), "source.bin");
    ASSERT_TRUE(in_memory) << in_memory.error().message();
    EXPECT_EQ(std::string(in_memory->begin(), in_memory->end()), bytes);
    const auto all_progress = payloads("sftp-download-progress");
    // The log still holds the events of the first download, so only growth beyond that count
    // proves that the in-memory form reported anything.
    ASSERT_GT(all_progress.size(), progress.size());
    const json whole = bytes.size();
    EXPECT_EQ(all_progress.back(),
              json({{"id", 1}, {"pct", 99}, {"done", whole}, {"total", whole}}));

    // Uploads, from memory (no events) and from a file (progress with a null number).
    ASSERT_TRUE(test::answer_of(&sftp_upload, *sftp_, test::key(1), "from-memory.bin",
                                ByteList(bytes.begin(), bytes.end())));
    EXPECT_EQ(test::read_all(remote_home() / "from-memory.bin"), bytes);
    // Has to stand before the upload from a file, since payloads gathers everything recorded so
    // far and that upload adds events of the same name.
    EXPECT_TRUE(payloads("sftp-upload-progress").empty());
    ASSERT_TRUE(test::answer_of(&sftp_upload_file, *sftp_, test::key(1), local("copy.bin").string(),
                                "from-file.bin"));
    EXPECT_EQ(test::read_all(remote_home() / "from-file.bin"), bytes);
    const auto uploads = payloads("sftp-upload-progress");
    // One event per 64 KiB piece.
    EXPECT_EQ(uploads.size(), (bytes.size() + 65535) / 65536);
    EXPECT_EQ(
        uploads.back(),
        json({{"id", 1}, {"uploadId", nullptr}, {"pct", 99}, {"done", whole}, {"total", whole}}));
    EXPECT_TRUE(payloads("sftp-upload-finished").empty());
}

TEST_F(SftpTransferTest, DownloadsFolderFileIsOverwritten) {
    make_file(remote_home() / "report.txt", "new");
    fs::create_directories(local_.path() / "Downloads");
    // The old content is longer than the new, so writing over it without cutting the file would
    // leave a visible tail.
    write_local(local_.path() / "Downloads" / "report.txt", "old and longer");
    // The last argument is a bare file name, not a path. The file is expected in the Downloads
    // folder below local_.
    ASSERT_TRUE(sftp_download_to_downloads_async(*sftp_, cancels_, test::key(1), 9, "report.txt",
                                                 "report.txt"));
    ASSERT_TRUE(log_.wait_for(
        "sftp-download-finished",
        {{"id", 1}, {"downloadId", 9}, {"ok", true}, {"error", nullptr}, {"cancelled", false}}));
    EXPECT_EQ(test::read_all(local_.path() / "Downloads" / "report.txt"), "new");
}

TEST_F(SftpTransferTest, DownloadsFolderNameMustStayInside) {
    make_file(remote_home() / "report.txt", "new");
    fs::create_directories(local_.path() / "Downloads");
    // Covers the ways a name can fail to be a plain entry of the folder: nothing at all, the
    // folder itself, its parent, a relative climb, an absolute path and a subfolder.
    for (const std::string name :
         {"", ".", "..", "../escape.txt", "/tmp/escape.txt", "sub/x.txt"}) {
        auto queued =
            sftp_download_to_downloads_async(*sftp_, cancels_, test::key(1), 9, "report.txt", name);
        // The refusal is in the call's own answer, before anything is queued, which is why no
        // finished event may exist after the loop.
        ASSERT_FALSE(queued) << name;
        EXPECT_EQ(queued.error().message(), "허용되지 않는 파일 이름: " + name);
    }
    EXPECT_TRUE(payloads("sftp-download-finished").empty());
}

TEST_F(SftpTransferTest, AConnectionDyingHalfWayLeavesTheOldTargetAndNoTemporary) {
    // 32 MiB is 512 pieces, so plenty is still to come when the connection is cut after the first
    // one.
    const std::string big = test::patterned_bytes(32 << 20);
    make_file(remote_home() / "big.bin", big);
    write_local(local("big.bin"), big);
    make_file(remote_home() / "broken-target", "old remote");
    write_local(local("broken-target"), "old local");
    // At the first progress of each transfer, the server side of its connection dies.
    std::atomic<int> kills{0};
    log_.on_event([&](const RecordedEvent& e) {
        // Done passes through exactly 65536 once in each big transfer, giving one kill apiece. The
        // 7 bytes of the later retry never reach that value, so the retry goes through
        // undisturbed.
        if (e.name.ends_with("-progress") && e.payload["done"] == 65536) {
            // Adds one only if a connection was really there to kill, so the final count of 2
            // proves that both failures came from the cut and not from something else.
            kills += sshd_->kill_connections() > 0;
        }
    });

    ASSERT_TRUE(sftp_download_to_async(*sftp_, cancels_, test::key(1), 1, "big.bin",
                                       local("broken-target").string()));
    const json down = finished("sftp-download-finished", "downloadId", 1);
    EXPECT_EQ(down["ok"], false) << down.dump();
    EXPECT_EQ(down["cancelled"], false);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents, which could be up
    // to 32 MiB of patterned bytes.
    EXPECT_TRUE(test::read_all(local("broken-target")) == "old local");
    EXPECT_EQ(leftovers(local_.path()), std::vector<std::string>{});

    // The first connection is dead by now, so the upload gets one under a new number. The same
    // number is connected again below after the second kill.
    connect(2);
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(2), 2, local("big.bin").string(),
                                       "broken-target"));
    const json up = finished("sftp-upload-finished", "uploadId", 2);
    EXPECT_EQ(up["ok"], false) << up.dump();
    EXPECT_TRUE(test::read_all(remote_home() / "broken-target") == "old remote");
    // With its connection gone nothing could remove the remote temporary yet: it waits hidden
    // beside the target, and the next upload to that server removes it.
    const auto stranded = leftovers(remote_home());
    ASSERT_EQ(stranded.size(), 1u);
    // The hidden name is built from a dot, the target's name, eight hex digits and the suffix, for
    // example .broken-target.0123abcd.tidecrest-part.
    EXPECT_TRUE(std::regex_match(stranded[0],
                                 std::regex(R"(\.broken-target\.[0-9a-f]{8}\.tidecrest-part)")))
        << stranded[0];
    connect(2);
    write_local(local("retry"), "retried");
    // One successful upload to the same server has two effects to check: the target gets the new
    // content, and the file stranded by the earlier attempt is gone.
    ASSERT_TRUE(test::answer_of(&sftp_upload_file, *sftp_, test::key(2), local("retry").string(),
                                "broken-target"));
    EXPECT_EQ(test::read_all(remote_home() / "broken-target"), "retried");
    EXPECT_EQ(leftovers(remote_home()), std::vector<std::string>{});
    EXPECT_EQ(kills, 2);
}

TEST_F(SftpTransferTest, CancelStopsARunningTransferAndSkipsAWaitingOne) {
    const std::string big = test::patterned_bytes(32 << 20);
    make_file(remote_home() / "big.bin", big);
    write_local(local("big.bin"), big);
    make_file(remote_home() / "kept", "old remote");
    write_local(local("kept"), "old local");
    // Upload 5 is cancelled with download 6 waiting behind it; download 7 once it runs.
    log_.on_event([&](const RecordedEvent& e) {
        // "sftp-disconnected" carries a bare number.
        if (!e.payload.is_object() || e.payload.value("done", 0) != 65536) return;
        // Both numbers are cancelled while upload 5 is still running, so download 6 is marked
        // before its turn comes. Cancelling 6 later could catch it already started, and the check
        // for no progress would then fail.
        if (e.payload.value("uploadId", 0) == 5) {
            cancels_.cancel(test::key(1), 5);
            cancels_.cancel(test::key(1), 6);
        }
        if (e.payload.value("downloadId", 0) == 7) cancels_.cancel(test::key(1), 7);
    });
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 5, local("big.bin").string(),
                                       "kept"));
    ASSERT_TRUE(sftp_download_to_async(*sftp_, cancels_, test::key(1), 6, "big.bin",
                                       local("kept").string()));
    ASSERT_TRUE(sftp_download_to_async(*sftp_, cancels_, test::key(1), 7, "big.bin",
                                       local("kept").string()));

    // Builds the complete payload, so the comparisons below also catch a missing or an extra
    // field. A cancelled transfer counts as not ok and still carries an error text.
    const auto cancelled = [](const char* key, int number) {
        return json{{"id", 1},
                    {key, number},
                    {"ok", false},
                    {"error", "전송을 취소했습니다"},
                    {"cancelled", true}};
    };
    EXPECT_EQ(finished("sftp-upload-finished", "uploadId", 5), cancelled("uploadId", 5));
    EXPECT_EQ(finished("sftp-download-finished", "downloadId", 6), cancelled("downloadId", 6));
    EXPECT_EQ(finished("sftp-download-finished", "downloadId", 7), cancelled("downloadId", 7));
    // No progress at all for 6 shows that it was skipped in the queue, not started and then
    // stopped.
    for (const auto& p : payloads("sftp-download-progress")) EXPECT_NE(p["downloadId"], 6);
    EXPECT_TRUE(test::read_all(remote_home() / "kept") == "old remote");
    EXPECT_TRUE(test::read_all(local("kept")) == "old local");
    EXPECT_EQ(leftovers(remote_home()), std::vector<std::string>{});
    EXPECT_EQ(leftovers(local_.path()), std::vector<std::string>{});

    // An unknown number changes nothing, and the numbers can be used again.
    EXPECT_TRUE(sftp_cancel_transfer(cancels_, test::key(1), 99));
    log_.on_event(nullptr);
    ASSERT_TRUE(sftp_download_to_async(*sftp_, cancels_, test::key(1), 6, "big.bin",
                                       local("kept").string()));
    // Matches the full payload with ok true, because the log still holds the earlier cancelled
    // event for number 6, which finished() could return instead. Success here shows that the old
    // cancellation does not stick to the number.
    ASSERT_TRUE(log_.wait_for(
        "sftp-download-finished",
        {{"id", 1}, {"downloadId", 6}, {"ok", true}, {"error", nullptr}, {"cancelled", false}}));
    EXPECT_TRUE(test::read_all(local("kept")) == big);
}

// Large files move as two ranges at once, the second over a connection of its own; the file
// arrives whole both ways, and a break in either range leaves the old target and no temporary.
TEST_F(SftpTransferTest, ALargeDownloadComesInTwoRangesAndBreaksOffCleanly) {
    // 80 MiB, 83886080 bytes, is large enough to be split; the login count below shows whether it
    // was.
    const std::string big = test::patterned_bytes(80 << 20);
    make_file(remote_home() / "large.bin", big);
    write_local(local("large.bin"), "old local");
    // Counts successful logins by the word sshd logs for each accepted authentication. Searching
    // on from at + 1 steps past the match just found, without which the loop would never end.
    const auto logins = [] {
        const std::string log = sshd_->log();
        std::size_t count = 0;
        for (auto at = log.find("Accepted "); at != std::string::npos;
             at = log.find("Accepted ", at + 1)) {
            ++count;
        }
        return count;
    };
    // Taken after the fixture has connected, so that login is already in the count and only those
    // made by the transfers add to it.
    const std::size_t before = logins();

    ASSERT_TRUE(sftp_download_to_async(*sftp_, cancels_, test::key(1), 1, "large.bin",
                                       local("large.bin").string()));
    EXPECT_EQ(finished("sftp-download-finished", "downloadId", 1)["ok"], true);
    EXPECT_TRUE(test::read_all(local("large.bin")) == big);
    // Progress covers both ranges together: the last event has to give the size of the whole file,
    // not of one half.
    EXPECT_EQ(payloads("sftp-download-progress").back()["done"], big.size());
    // The transfer connection and its spare.
    EXPECT_EQ(logins(), before + 2);
    // Up again in two ranges over the same two connections, over an older copy.
    make_file(remote_home() / "large-up.bin", "old remote");
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 3,
                                       local("large.bin").string(), "large-up.bin"));
    EXPECT_EQ(finished("sftp-upload-finished", "uploadId", 3)["ok"], true);
    EXPECT_TRUE(test::read_all(remote_home() / "large-up.bin") == big);
    EXPECT_EQ(payloads("sftp-upload-progress").back()["done"], big.size());
    EXPECT_EQ(leftovers(remote_home()), std::vector<std::string>{});
    // The count has not moved since the download, so the upload logged in no further time and both
    // connections were used again.
    EXPECT_EQ(logins(), before + 2);

    write_local(local("large.bin"), "old local");
    log_.on_event([&](const RecordedEvent& e) {
        if (!e.payload.is_object()) return;
        // A threshold stays true for every later event, unlike the equality used in the other
        // tests, so the handler takes itself off after the first kill. By then more than 8 of the
        // 80 MiB have been counted.
        if (e.payload.value("downloadId", 0) == 2 && e.payload.value("done", 0) > (8 << 20)) {
            sshd_->kill_connections();
            log_.on_event(nullptr);
        }
    });
    ASSERT_TRUE(sftp_download_to_async(*sftp_, cancels_, test::key(1), 2, "large.bin",
                                       local("large.bin").string()));
    EXPECT_EQ(finished("sftp-download-finished", "downloadId", 2)["ok"], false);
    EXPECT_TRUE(test::read_all(local("large.bin")) == "old local");
    EXPECT_EQ(leftovers(local_.path()), std::vector<std::string>{});
}

TEST_F(SftpTransferTest, PermissionBitsAndModificationTimesTravelBothWays) {
    // The umask can only be read by setting it, so it is changed for a moment and put back at
    // once. It belongs to the whole process.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const mode_t mode : {0600, 0755}) {
        SCOPED_TRACE(mode);
        // The number is printed in decimal: 0600 gives mode-384 and 0755 gives mode-493. The times
        // below shift by the same amount, so 0600 uploads with 1600000384 and downloads with
        // 1500000384, and no two files share a time.
        const std::string name = "mode-" + std::to_string(mode);
        const std::int64_t up_time = 1600000000 + mode;
        const std::int64_t down_time = 1500000000 + mode;
        const timespec up_times[2] = {{up_time, 0}, {up_time, 0}};
        const timespec down_times[2] = {{down_time, 0}, {down_time, 0}};

        // Over an existing target of another mode: what arrives has the source's.
        write_local(local(name), "local bytes");
        ASSERT_EQ(chmod(local(name).c_str(), mode), 0);
        // Has to follow the write, which would set the modification time to now. The two entries
        // are access and modification time.
        ASSERT_EQ(utimensat(AT_FDCWD, local(name).c_str(), up_times, 0), 0);
        make_file(remote_home() / (name + ".up"), "old");
        // 0664 is neither of the tested modes, so a transfer that kept the old target's bits would
        // be noticed.
        chmod((remote_home() / (name + ".up")).c_str(), 0664);
        ASSERT_TRUE(test::answer_of(&sftp_upload_file, *sftp_, test::key(1), local(name).string(),
                                    name + ".up"));

        make_file(remote_home() / name, "remote bytes");
        ASSERT_EQ(chmod((remote_home() / name).c_str(), mode), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, (remote_home() / name).c_str(), down_times, 0), 0);
        write_local(local(name + ".down"), "old");
        chmod(local(name + ".down").c_str(), 0664);
        ASSERT_TRUE(test::answer_of(&sftp_download_to, *sftp_, test::key(1), name,
                                    local(name + ".down").string()));

        for (const auto& [path, bytes, when] :
             {std::tuple{remote_home() / (name + ".up"), "local bytes", up_time},
              std::tuple{local(name + ".down"), "remote bytes", down_time}}) {
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
            EXPECT_EQ(test::read_all(path), bytes) << path;
            // The mask 07777 includes the set-id and sticky bits, so those must be clear too. With
            // a umask of 022, 0755 stays 0755; with 077 it would be expected as 0700.
            EXPECT_EQ(st.st_mode & 07777, mode & ~mask) << path;
            // Compares whole seconds, and the sources were given zero nanoseconds, so no rounding
            // can shift the result.
            EXPECT_EQ(st.st_mtim.tv_sec, when) << path;
        }
    }
}

}  // namespace
}  // namespace tc

namespace tc {
namespace {

// A flush that fails behind the transfer is the download's outcome: Linux reports a failed
// write-back once per open file, so the fsync that puts the file in place would not see it
// again. fdatasync refuses a pipe, which stands in for a disk that fails.
TEST(BackgroundFlushTest, AFailedFlushIsWhatFinishGives) {
    // The sizes are only announced to the flush; no bytes are written to either descriptor. One
    // byte stays under the amount that starts a flush, so even the pipe finishes well, while 64
    // MiB is over it.
    const struct {
        bool pipe;
        std::uint64_t written;
        bool fails;
    } cases[] = {
        {false, 64u << 20, false},  // a file, flushed
        {true, 1, false},           // too little for a flush
        {true, 64u << 20, true},    // a flush, refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pipe " << c.pipe << ", " << c.written << " bytes");
        int fds[2];
        if (c.pipe) {
            ASSERT_EQ(::pipe(fds), 0);
        } else {
            // An unnamed file that vanishes with its last descriptor, so nothing needs removing.
            // The filesystem under /tmp has to support O_TMPFILE.
            fds[0] = ::open("/tmp", O_TMPFILE | O_WRONLY, 0600);
            fds[1] = ::dup(fds[0]);
            ASSERT_GE(fds[0], 0);
        }
        // Declared before the flush and so destroyed after it: the descriptor the flush works on
        // stays open for as long as the flush exists. For a pipe the flushed one is the write end.
        const UniqueFd kept(fds[0]), flushed(fds[1]);
        BackgroundFlush flush(flushed.get());
        flush.wrote(c.written);
        // The failure happens away from the wrote call, so finish is where it has to come out.
        const auto outcome = flush.finish();
        ASSERT_EQ(!outcome, c.fails);
        if (c.fails) {
            // EINVAL is what fdatasync gives for a descriptor that cannot be synchronized, so the
            // error must be the flush's own and not a general one.
            EXPECT_EQ(outcome.error().message(), os_error_text(EINVAL));
        }
    }
}

}  // namespace
}  // namespace tc
