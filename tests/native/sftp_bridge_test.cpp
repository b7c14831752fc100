// The SFTP commands as the page reaches them, through the real command table and bridge: a long
// queued transfer holds up neither the main loop nor the listings of its own connection, the
// page can cancel it, and commands waiting on a silent server hold no thread of the async pool.
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "catalogue/db_state.h"
#include "host/bridge.h"
#include "host/command_table.h"
#include "host/executor.h"
#include "host/startup.h"
#include "native/sftp_test_support.h"
#include "sftp/sftp_texts.h"

namespace tc {
namespace {
namespace fs = std::filesystem;

class SftpBridgeTest : public test::SftpTest {
  protected:
    void SetUp() override {
        SftpTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto db = open_catalogue_state(local_.path() / "data");
        ASSERT_TRUE(db) << db.error().message();
        db_ = std::move(*db);
        state_.put(*db_);
        state_.put(*sftp_);
        state_.put(cancels_);
        bridge_ = std::make_unique<Bridge>(command_table(), state_, executor_);
    }
    // A fresh SFTP state with other timings, before any connection is made.
    void use_timings(const LinkTimings& timings) {
        sftp_ = std::make_unique<SftpState>(log_.sink(), TC_PROGRAM, timings);
        state_.put(*sftp_);
    }

    using Pending = std::shared_ptr<std::optional<json>>;
    Pending send(const std::string& command, const json& args) {
        auto reply = std::make_shared<std::optional<json>>();
        bridge_->handle(to_text(json{{"invoke", command}, {"id", ++next_id_}, {"args", args}}),
                        test::kTestPage, [reply](std::string r) { *reply = json::parse(r); });
        return reply;
    }
    // Runs the main loop until `done` holds, for at most kPatience.
    bool run_until(const std::function<bool()>& done) {
        const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (!done()) {
            if (g_get_monotonic_time() > deadline) return false;
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(500);
        }
        return true;
    }
    json invoke(const std::string& command, const json& args) {
        auto reply = send(command, args);
        EXPECT_TRUE(run_until([&] { return reply->has_value(); })) << command;
        return reply->value_or(json());
    }
    json login(int id) const {
        const auto s = SftpTest::login();
        return {{"id", id},
                {"host", s.host},
                {"port", s.port},
                {"user", s.user},
                {"authType", "password"},
                {"password", *s.password},
                {"tunnelEnabled", false}};
    }
    bool upload_finished() const {
        for (const auto& e : log_.events()) {
            if (e.name == "sftp-upload-finished") return true;
        }
        return false;
    }

    std::unique_ptr<DbState> db_;
    ManagedState state_;
    // As many threads as the program starts with, and no more: a command that held one while it
    // waited for a server would show.
    Executor executor_{4, 4096, 4};
    std::unique_ptr<Bridge> bridge_;
    int next_id_ = 0;
};

TEST_F(SftpBridgeTest, AListingAnswersWhileALargeQueuedUploadRunsOnTheSameConnection) {
    EXPECT_EQ(invoke("sftp_connect", login(1))["ok"], nullptr);
    ++connections_;

    const fs::path big = local_.path() / "big";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 512 << 20), 0);
        ::close(fd);
    }
    EXPECT_EQ(
        invoke(
            "sftp_upload_file_async",
            {{"id", 1}, {"uploadId", 1}, {"localPath", big.string()}, {"remotePath", "big"}})["ok"],
        nullptr);
    ASSERT_TRUE(run_until([&] {
        for (const auto& e : log_.events()) {
            if (e.name == "sftp-upload-progress") return true;
        }
        return false;
    }));

    const json listed = invoke("sftp_list", {{"id", 1}, {"path", "."}});
    EXPECT_TRUE(listed["ok"].is_array()) << listed.dump();
    const json made = invoke("sftp_mkdir", {{"id", 1}, {"path", "beside"}});
    EXPECT_EQ(made["ok"], nullptr) << made.dump();
    EXPECT_TRUE(invoke("db_get_groups", json::object())["ok"].is_array());
    EXPECT_FALSE(upload_finished());

    ASSERT_TRUE(run_until([&] { return upload_finished(); }));
    EXPECT_EQ(fs::file_size(remote_home() / "big"), 512u << 20);

    // The arguments are decoded by the table's keys before anything is queued.
    const json refused = invoke("sftp_delete", {{"id", 1}, {"path", "x"}});
    EXPECT_NE(refused["err"].get<std::string>().find("isDir"), std::string::npos);
    EXPECT_EQ(invoke("sftp_disconnect", {{"id", 7}})["ok"], nullptr);
}

TEST_F(SftpBridgeTest, CancelTransferStopsTheQueuedUploadOfThatNumber) {
    EXPECT_EQ(invoke("sftp_connect", login(1))["ok"], nullptr);
    ++connections_;
    const fs::path big = local_.path() / "big";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 256 << 20), 0);
        ::close(fd);
    }
    EXPECT_EQ(invoke("sftp_upload_file_async", {{"id", 1},
                                                {"uploadId", 4},
                                                {"localPath", big.string()},
                                                {"remotePath", "cancelled.bin"}})["ok"],
              nullptr);
    ASSERT_TRUE(run_until([&] {
        for (const auto& e : log_.events()) {
            if (e.name == "sftp-upload-progress") return true;
        }
        return false;
    }));
    // A number nobody uses answers null all the same.
    EXPECT_EQ(invoke("sftp_cancel_transfer", {{"id", 1}, {"transferId", 99}})["ok"], nullptr);
    EXPECT_EQ(invoke("sftp_cancel_transfer", {{"id", 1}, {"transferId", 4}})["ok"], nullptr);
    ASSERT_TRUE(run_until([&] { return upload_finished(); }));
    json finished;
    for (const auto& e : log_.events()) {
        if (e.name == "sftp-upload-finished") finished = e.payload;
    }
    EXPECT_EQ(finished, json({{"id", 1},
                              {"uploadId", 4},
                              {"ok", false},
                              {"error", "전송을 취소했습니다"},
                              {"cancelled", true}}));
    EXPECT_FALSE(fs::exists(remote_home() / "cancelled.bin"));
}

TEST_F(SftpBridgeTest, AHundredCommandsWaitingOnASilentServerHoldNoThread) {
    LinkTimings timings;
    timings.session.call = std::chrono::milliseconds(2000);
    timings.keepalive = std::chrono::milliseconds(2000);
    use_timings(timings);
    EXPECT_EQ(invoke("sftp_connect", login(2))["ok"], nullptr);
    // Answered, the connection is served by its final server process, which the freezer then
    // knows as one that was there before.
    EXPECT_TRUE(invoke("sftp_list", {{"id", 2}, {"path", "."}})["ok"].is_array());
    test::ConnectionFreezer freezer(*sshd_);
    EXPECT_EQ(invoke("sftp_connect", login(1))["ok"], nullptr);
    connections_ += 2;
    EXPECT_TRUE(invoke("sftp_list", {{"id", 1}, {"path", "."}})["ok"].is_array());
    ASSERT_GT(freezer.freeze(), 0u);

    std::vector<Pending> waiting;
    for (int i = 0; i < 100; ++i) waiting.push_back(send("sftp_list", {{"id", 1}, {"path", "."}}));

    // A new connection (made on the async pool) and a listing on another connection answer
    // while all of them still wait.
    EXPECT_EQ(invoke("sftp_connect", login(3))["ok"], nullptr);
    ++connections_;
    const json other = invoke("sftp_list", {{"id", 2}, {"path", "."}});
    EXPECT_TRUE(other["ok"].is_array()) << other.dump();
    EXPECT_TRUE(invoke("sftp_list", {{"id", 3}, {"path", "."}})["ok"].is_array());
    EXPECT_FALSE(waiting.back()->has_value());

    ASSERT_TRUE(run_until([&] {
        return std::all_of(waiting.begin(), waiting.end(), [](auto& w) { return w->has_value(); });
    }));
    for (const auto& w : waiting) {
        const json& reply = **w;
        ASSERT_TRUE(reply["err"].is_string()) << reply.dump();
        EXPECT_TRUE(reply["err"].get<std::string>().starts_with(sftp_texts::link_dead))
            << reply.dump();
    }
    EXPECT_TRUE(log_.wait_for("sftp-disconnected", json(1)));
}

}  // namespace
}  // namespace tc
