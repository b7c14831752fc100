// How SFTP connections start and end: draining on disconnect and on replacement, the round-trip
// texts, a failed start, a server that goes away, and connections through a jump host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <regex>
#include <thread>

#include "common/unique_fd.h"
#include "native/sftp_test_support.h"
#include "sftp/sftp_commands.h"
#include "sftp/sftp_texts.h"

namespace tc {
namespace {
namespace fs = std::filesystem;
using test::RecordedEvent;
using test::SftpTest;

// Adds big files and questions about the event log to the SFTP fixture. The tests prove order,
// such as upload before disconnect, by comparing positions in that log.
class SftpLifecycleTest : public SftpTest {
  protected:
    // The temporary stream is closed at the end of its statement, so the file is complete on
    // return. The name carries the size, so a second call with the same size in one test writes
    // the same file again.
    fs::path big_local_file(std::size_t size) {
        const fs::path p = local_.path() / ("big-" + std::to_string(size));
        std::ofstream(p, std::ios::binary) << test::patterned_bytes(size);
        return p;
    }
    // Index of the first event that satisfies `match`, or -1.
    long index_of(const std::function<bool(const RecordedEvent&)>& match) const {
        // One copy is searched, so events that arrive meanwhile cannot disturb the loop.
        const auto events = log_.events();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (match(events[i])) return static_cast<long>(i);
        }
        return -1;
    }
    // Waits for the first progress event of this upload, which shows that the transfer is under
    // way and not merely queued.
    bool upload_started(std::uint64_t upload_id) const {
        return log_.wait_for([&](const RecordedEvent& e) {
            return e.name == "sftp-upload-progress" && e.payload["uploadId"] == upload_id;
        });
    }
};

TEST_F(SftpLifecycleTest, DisconnectLetsTheRunningUploadFinishFirst) {
    // 24 MiB, meant to be large enough that the upload is still running when the disconnect comes.
    const std::string bytes = test::patterned_bytes(24 << 20);
    const fs::path source = local_.path() / "source";
    std::ofstream(source, std::ios::binary) << bytes;
    connect(1);
    ASSERT_TRUE(
        sftp_upload_file_async(*sftp_, cancels_, test::key(1), 5, source.string(), "drained.bin"));
    ASSERT_TRUE(upload_started(5));
    EXPECT_TRUE(sftp_disconnect(*sftp_, test::key(1)));
    // The key is unknown to new commands as soon as sftp_disconnect returns, while the upload
    // accepted earlier still runs to its end.
    EXPECT_EQ(test::answer_of(&sftp_list, *sftp_, test::key(1), ".").error().message(), "SFTP 미연결");

    // The end event is awaited before any position is looked up, so the log already holds
    // everything that the comparison needs.
    ASSERT_TRUE(log_.wait_for("sftp-disconnected", json(1)));
    const long finished = index_of([](const RecordedEvent& e) {
        return e.name == "sftp-upload-finished" && e.payload["ok"] == true;
    });
    const long ended =
        index_of([](const RecordedEvent& e) { return e.name == "sftp-disconnected"; });
    // A missing event gives -1, which is less than any real position, so the order check alone
    // would not notice it.
    EXPECT_NE(finished, -1);
    EXPECT_LT(finished, ended);
    EXPECT_EQ(test::read_all(remote_home() / "drained.bin"), bytes);
}

TEST_F(SftpLifecycleTest, ASecondConnectReplacesTheFirstWhichDrainsAndEnds) {
    connect(1);
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 1,
                                       big_local_file(8 << 20).string(), "a.bin"));
    // The same key again, with no wait for the upload to begin: whether queued or running, it has
    // to be finished before the first connection reports its end.
    connect(1);
    ASSERT_TRUE(log_.wait_for("sftp-disconnected", json(1)));
    EXPECT_LT(index_of([](const RecordedEvent& e) { return e.name == "sftp-upload-finished"; }),
              index_of([](const RecordedEvent& e) { return e.name == "sftp-disconnected"; }));
    // The old worker's end did not take the newer connection with it.
    auto listed = test::answer_of(&sftp_list, *sftp_, test::key(1), ".");
    ASSERT_TRUE(listed) << listed.error().message();
}

TEST_F(SftpLifecycleTest, NothingIsRegisteredBeforeTheSessionIsMadeOrWhenItFails) {
    // A server that accepts and then says nothing: the handshake waits for it.
    UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port zero asks the kernel for a free port; getsockname below reads it back for the settings.
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener.get(), 1), 0);
    ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);

    ConnectionSettings silent = login();
    silent.port = ntohs(addr.sin_port);
    // Written by the connecting thread and read only after the join, so it needs no lock. Left
    // empty, it would mean that connect gave no result.
    std::optional<Status> outcome;
    std::thread connecting([&] { outcome = sftp_->connect(test::key(4), silent); });
    // accept returns once the client has reached this socket, so the listing below is tried while
    // the connection attempt is still waiting for the handshake.
    UniqueFd peer(accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(peer);
    EXPECT_EQ(test::answer_of(&sftp_list, *sftp_, test::key(4), "/").error().message(), "SFTP 미연결");
    // Closing the server's side is what makes the handshake fail. It has to come before the join,
    // which would otherwise wait for as long as the client is willing to.
    peer.reset();
    connecting.join();

    // Two checks in one: the thread stored a result, and that result is a failure.
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_TRUE(outcome->error().message().starts_with("핸드셰이크 실패: [Session("))
        << outcome->error().message();
    EXPECT_EQ(test::answer_of(&sftp_list, *sftp_, test::key(4), "/").error().message(), "SFTP 미연결");
    // A connection that was never registered must not announce its end either, so the log stays
    // empty.
    EXPECT_TRUE(log_.events().empty());

    ConnectionSettings wrong = login();
    wrong.password = "not the password";
    auto refused = sftp_->connect(test::key(5), wrong);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with("비밀번호 인증 실패: [Session(-18)]"))
        << refused.error().message();
    EXPECT_TRUE(log_.events().empty());
}

TEST_F(SftpLifecycleTest, AServerThatGoesAwayFailsTheTransferAndANewConnectionWorks) {
    connect(1);
    // 96 MiB, so that the restart falls in the middle of the transfer; the progress event awaited
    // next confirms that it has begun.
    ASSERT_TRUE(sftp_upload_file_async(*sftp_, cancels_, test::key(1), 11,
                                       big_local_file(96 << 20).string(), "c.bin"));
    ASSERT_TRUE(upload_started(11));
    ASSERT_TRUE(sshd_->restart());

    RecordedEvent finished;
    // The predicate also copies the matching event out, so the payload can be examined after the
    // wait. Other events return false and leave finished as it was.
    ASSERT_TRUE(log_.wait_for([&](const RecordedEvent& e) {
        if (e.name != "sftp-upload-finished") return false;
        finished = e;
        return true;
    }));
    EXPECT_EQ(finished.payload["ok"], false);
    // With the SSH client's own words on why ("Connection reset by ...", "Broken pipe").
    EXPECT_TRUE(finished.payload["error"].is_string() &&
                std::regex_match(finished.payload["error"].get<std::string>(),
                                 std::regex(std::string(sftp_texts::link_dead) + R"( \(.+\))")))
        << finished.payload.dump();
    // The broken connection fails the command that finds it broken, and is gone after that.
    auto broken = test::answer_of(&sftp_list, *sftp_, test::key(1), ".");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message().starts_with(sftp_texts::link_dead))
        << broken.error().message();
    ASSERT_TRUE(log_.wait_for("sftp-disconnected", json(1)));

    // A new key on the restarted server shows that the loss of connection 1 did not spoil the
    // shared SFTP state.
    connect(2);
    auto listed = test::answer_of(&sftp_list, *sftp_, test::key(2), ".");
    ASSERT_TRUE(listed) << listed.error().message();
}

TEST_F(SftpLifecycleTest, ThroughAJumpHost) {
    connect(3, through_jump());
    const std::string bytes = test::patterned_bytes(5 << 20);
    const fs::path source = local_.path() / "jump-source";
    std::ofstream(source, std::ios::binary) << bytes;
    // Unlike the queued uploads above, this one is awaited through answer_of, so the remote file
    // can be compared straight away.
    ASSERT_TRUE(test::answer_of(&sftp_upload_file, *sftp_, test::key(3), source.string(), "jumped.bin"));
    EXPECT_EQ(test::read_all(remote_home() / "jumped.bin"), bytes);
    // The same bytes come back through the jump host, so both directions are checked against the
    // original 5 MiB.
    ASSERT_TRUE(test::answer_of(&sftp_download_to, *sftp_, test::key(3), "jumped.bin", (local_.path() / "back").string()));
    EXPECT_EQ(test::read_all(local_.path() / "back"), bytes);
    auto listed = test::answer_of(&sftp_list, *sftp_, test::key(3), ".");
    ASSERT_TRUE(listed) << listed.error().message();
    bool seen = false;
    // Name and size must match in the same entry; once found, seen stays true for the rest of the
    // loop.
    for (const auto& e : *listed) seen = seen || (e.name == "jumped.bin" && e.size == bytes.size());
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace tc
