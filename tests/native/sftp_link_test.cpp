// The links of a connection: a server that stops answering is found out, both while a command
// waits on it and while the connection is idle, and the page is told once while the other
// connections go on; the transfer connection comes and goes with the transfers.
#include <chrono>
#include <string>

#include "native/sftp_test_support.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_texts.h"

namespace tc {
namespace {
using test::SftpTest;

class SftpLinkTest : public SftpTest {
  protected:
    // A silent server is found out in seconds instead of a minute.
    // Short enough that a test finds a dead link in seconds, long enough that a live one under a
    // sanitizer build on a busy machine is not taken for dead.
    static LinkTimings quick() {
        LinkTimings t;
        t.session.call = std::chrono::milliseconds(3000);
        t.keepalive = std::chrono::milliseconds(1000);
        return t;
    }
    int disconnected(std::int64_t id) const {
        int n = 0;
        for (const auto& e : log_.events()) n += e.name == "sftp-disconnected" && e.payload == id;
        return n;
    }
};

TEST_F(SftpLinkTest, ASilentServerFailsWhatWaitsOnItAndEndsTheConnectionOnce) {
    sftp_ = std::make_unique<SftpState>(log_.sink(), TC_PROGRAM, quick());
    connect(2);
    // Answered, the connection is served by its final server process, which the freezer then
    // knows as one that was there before.
    auto first = test::answer_of(&sftp_list, *sftp_, test::key(2), ".");
    ASSERT_TRUE(first) << first.error().message();
    test::ConnectionFreezer freezer(*sshd_);
    connect(1);  // a command waits on it when the server goes silent
    connect(3);  // idle when the server goes silent: only the link check can find out
    for (int id : {1, 3}) {
        auto listed = test::answer_of(&sftp_list, *sftp_, test::key(id), ".");
        ASSERT_TRUE(listed) << listed.error().message();
    }
    ASSERT_GE(freezer.freeze(), 2u);

    auto waited = test::answer_of(&sftp_list, *sftp_, test::key(1), ".");
    ASSERT_FALSE(waited);
    EXPECT_TRUE(waited.error().message().starts_with(sftp_texts::link_dead))
        << waited.error().message();
    ASSERT_TRUE(log_.wait_for("sftp-disconnected", json(1)));
    ASSERT_TRUE(log_.wait_for("sftp-disconnected", json(3)));
    EXPECT_EQ(test::answer_of(&sftp_list, *sftp_, test::key(3), ".").error().message(),
              sftp_texts::not_connected);

    // The same server's other connection was never silent.
    auto other = test::answer_of(&sftp_list, *sftp_, test::key(2), ".");
    ASSERT_TRUE(other) << other.error().message();
    auto ran = test::answer_of(&sftp_exec_command, *sftp_, test::key(2), "echo alive");
    ASSERT_TRUE(ran) << ran.error().message();
    EXPECT_EQ(*ran, "alive");
    EXPECT_EQ(disconnected(1), 1);
    EXPECT_EQ(disconnected(3), 1);
    EXPECT_EQ(disconnected(2), 0);
}

TEST_F(SftpLinkTest, ASilentJumpHostEndsTheConnectionAndItsForwarder) {
    sftp_ = std::make_unique<SftpState>(log_.sink(), TC_PROGRAM, quick());
    const int threads_before = test::thread_count();
    test::ConnectionFreezer freezer(*sshd_);
    connect(4, through_jump());
    auto listed = test::answer_of(&sftp_list, *sftp_, test::key(4), ".");
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_GT(freezer.freeze(), 0u);

    auto waited = test::answer_of(&sftp_list, *sftp_, test::key(4), ".");
    ASSERT_FALSE(waited);
    EXPECT_TRUE(waited.error().message().starts_with(sftp_texts::link_dead))
        << waited.error().message();
    ASSERT_TRUE(log_.wait_for("sftp-disconnected", json(4)));
    // The connection's thread and the forwarder both end while the jump host is still silent.
    EXPECT_TRUE(test::eventually([&] { return test::thread_count() == threads_before; }));
}

TEST_F(SftpLinkTest, QueuedTransfersOnASilentServerEndWithTheReason) {
    sftp_ = std::make_unique<SftpState>(log_.sink(), TC_PROGRAM, quick());
    test::ConnectionFreezer freezer(*sshd_);
    connect(1);
    const auto source = local_.path() / "small";
    make_file(source, "payload");
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 1, source.string(), "first"));
    ASSERT_TRUE(log_.wait_for([](const test::RecordedEvent& e) {
        return e.name == "sftp-upload-finished" && e.payload["ok"] == true;
    }));
    ASSERT_GT(freezer.freeze(), 0u);

    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 2, source.string(), "second"));
    test::RecordedEvent finished;
    ASSERT_TRUE(log_.wait_for([&](const test::RecordedEvent& e) {
        if (e.name != "sftp-upload-finished" || e.payload["uploadId"] != 2) return false;
        finished = e;
        return true;
    }));
    EXPECT_EQ(finished.payload["ok"], false);
    EXPECT_TRUE(finished.payload["error"].get<std::string>().starts_with(sftp_texts::link_dead))
        << finished.payload.dump();
    ASSERT_TRUE(log_.wait_for("sftp-disconnected", json(1)));
}

TEST_F(SftpLinkTest, TheTransferConnectionClosesWhenIdleAndOpensAgainForTheNextTransfer) {
    LinkTimings timings;
    timings.transfer_idle = std::chrono::milliseconds(300);
    sftp_ = std::make_unique<SftpState>(log_.sink(), TC_PROGRAM, timings);
    connect(1);
    const int browsing_only = test::thread_count();
    const auto source = local_.path() / "payload";
    make_file(source, test::patterned_bytes(300000));

    for (std::uint64_t upload : {1, 2}) {
        const std::string target = "idle-" + std::to_string(upload);
        ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), upload, source.string(), target));
        ASSERT_TRUE(log_.wait_for([&](const test::RecordedEvent& e) {
            return e.name == "sftp-upload-finished" && e.payload["uploadId"] == upload;
        }));
        EXPECT_EQ(test::read_all(remote_home() / target), test::read_all(source));
        // Its connection ends once idle, while the browsing connection stays.
        EXPECT_TRUE(test::eventually([&] { return test::thread_count() == browsing_only; }));
    }
    for (const auto& e : log_.events()) {
        if (e.name == "sftp-upload-finished") EXPECT_EQ(e.payload["ok"], true) << e.payload.dump();
    }
    EXPECT_EQ(disconnected(1), 0);
    EXPECT_TRUE(test::answer_of(&sftp_list, *sftp_, test::key(1), "."));
}

}  // namespace
}  // namespace tc
