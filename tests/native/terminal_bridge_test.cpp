// The terminal commands as the page reaches them: argument decoding by the real command table,
// and the session's reports as the page's events.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/bridge.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "host/executor.h"
#include "host/terminal_event_bus.h"
#include "terminal/conn_state.h"
#include "ssh_test_support.h"

namespace tc {
namespace {
namespace fs = std::filesystem;

class TerminalBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The local shell keeps its history below HOME: not in the real home folder.
        home_ = fs::temp_directory_path() / ("tc-bridge-home-" + std::to_string(getpid()));
        fs::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        state_.put(conn_);
        // Each event is recorded with the page it was meant for ("toPage", null for every page).
        events_.set_sink([&](EventBus::Batch batch, std::function<void()> done) {
            for (auto& e : json::parse(batch.data)) {
                e["toPage"] = batch.page ? json(*batch.page) : json(nullptr);
                received_.push_back(e);
            }
            done();
        });
    }
    void TearDown() override {
        conn_.disconnect(test::key(1));
        // A flush the bus scheduled on the main loop must run while the bus is still here.
        const gint64 until = g_get_monotonic_time() + 100 * 1000;
        while (g_get_monotonic_time() < until) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        fs::remove_all(home_);
    }

    json invoke(const std::string& command, const json& args, PageId page = test::kTestPage) {
        std::optional<std::string> reply;
        bridge_.handle(to_text(json{{"invoke", command}, {"id", 1}, {"args", args}}), page,
                       [&](std::string r) { reply = std::move(r); });
        while (!reply) g_main_context_iteration(nullptr, TRUE);
        return json::parse(*reply);
    }

    // Runs the main loop until an event satisfies `match`, for at most 30 s.
    bool wait_for_event(const std::function<bool(const json&)>& match) {
        const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
        while (g_get_monotonic_time() < deadline) {
            for (const auto& e : received_) {
                if (match(e)) return true;
            }
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return false;
    }

    static json local_login() {
        return {{"id", 1},
                {"host", "localhost"},
                {"port", 22},
                {"user", "me"},
                {"authType", "password"},
                {"tunnelEnabled", false},
                {"cols", 80},
                {"rows", 24}};
    }

    fs::path home_;
    EventBus events_;
    // No terminal here is logged: the logs' folder is never made.
    SessionLogs logs_{fs::path()};
    ConnState conn_{std::make_shared<TerminalEventBus>(events_, logs_), TC_PROGRAM};
    ManagedState state_;
    Executor executor_{1};
    Bridge bridge_{command_table(), state_, executor_};
    std::vector<json> received_;
};

TEST_F(TerminalBridgeTest, RefusalsOfTheBridgeRunNothing) {
    json without_flag = local_login();
    without_flag.erase("tunnelEnabled");
    json refused = invoke("connect_server", without_flag);
    ASSERT_TRUE(refused.contains("err")) << refused.dump();
    EXPECT_NE(refused["err"].get<std::string>().find("tunnelEnabled"), std::string::npos);

    json too_wide = invoke("resize_server", {{"id", 1}, {"cols", 70000}, {"rows", 24}});
    ASSERT_TRUE(too_wide.contains("err")) << too_wide.dump();
    EXPECT_NE(too_wide["err"].get<std::string>().find("cols"), std::string::npos);

    json negative = invoke("ack_terminal_output", {{"id", 1}, {"count", -5}});
    ASSERT_TRUE(negative.contains("err")) << negative.dump();
    EXPECT_TRUE(received_.empty());
}

TEST_F(TerminalBridgeTest, ALocalSessionEndToEnd) {
    json login = local_login();
    // Every other tunnel key may be left out or null.
    login["tunnelHost"] = nullptr;
    EXPECT_EQ(invoke("connect_server", login), json::parse(R"({"id":1,"ok":null})"));
    EXPECT_EQ(invoke("write_to_server", {{"id", 1}, {"data", "echo 'hi'-$((40+2))\n"}}),
              json::parse(R"({"id":1,"ok":null})"));
    EXPECT_TRUE(wait_for_event([](const json& e) {
        return e["event"] == "pty-output" && e["payload"]["id"] == 1 &&
               e["payload"]["data"].get<std::string>().find("hi-42") != std::string::npos;
    }));
    EXPECT_EQ(invoke("ack_terminal_output", {{"id", 1}, {"count", 10}}),
              json::parse(R"({"id":1,"ok":null})"));
    EXPECT_EQ(invoke("write_to_server", {{"id", 1}, {"data", "exit\n"}}),
              json::parse(R"({"id":1,"ok":null})"));
    // A local shell's end is always a normal one.
    EXPECT_TRUE(wait_for_event([](const json& e) {
        return e["event"] == "server-disconnected" &&
               e["payload"] == json::parse(R"({"id":1,"reason":"closed"})");
    }));
    EXPECT_EQ(invoke("disconnect_server", {{"id", 1}}), json::parse(R"({"id":1,"ok":null})"));
}

// Two pages both name their terminal 1: each reaches its own session and hears only its own
// output, and the end of one page ends only its sessions.
TEST_F(TerminalBridgeTest, PagesWithTheSameTerminalNumberStayApart) {
    constexpr PageId kOther = test::kTestPage + 1;
    const json ok = json::parse(R"({"id":1,"ok":null})");
    ASSERT_EQ(invoke("connect_server", local_login()), ok);
    ASSERT_EQ(invoke("connect_server", local_login(), kOther), ok);
    ASSERT_EQ(invoke("write_to_server", {{"id", 1}, {"data", "echo one-$((1+1))\n"}}), ok);
    ASSERT_EQ(invoke("write_to_server", {{"id", 1}, {"data", "echo two-$((2+2))\n"}}, kOther), ok);
    auto printed = [](const json& e, PageId page, const char* text) {
        return e["event"] == "pty-output" && e["toPage"] == page && e["payload"]["id"] == 1 &&
               e["payload"]["data"].get<std::string>().find(text) != std::string::npos;
    };
    ASSERT_TRUE(wait_for_event([&](const json& e) { return printed(e, test::kTestPage, "one-2"); }));
    ASSERT_TRUE(wait_for_event([&](const json& e) { return printed(e, kOther, "two-4"); }));

    conn_.end_page(kOther);
    ASSERT_EQ(invoke("write_to_server", {{"id", 1}, {"data", "echo three-$((3+3))\n"}}), ok);
    ASSERT_TRUE(wait_for_event([&](const json& e) { return printed(e, test::kTestPage, "three-6"); }));
    for (const auto& e : received_) {
        EXPECT_TRUE(e["toPage"] == test::kTestPage || e["toPage"] == kOther) << e.dump();
        EXPECT_FALSE(printed(e, test::kTestPage, "two-4") || printed(e, kOther, "one-2")) << e.dump();
        EXPECT_FALSE(e["event"] == "server-disconnected" && e["toPage"] == kOther) << "an ended page hears nothing";
    }
}

}  // namespace
}  // namespace tc
