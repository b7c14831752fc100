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
#include "ssh/conn_state.h"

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
        events_.set_sink([&](EventBus::Batch batch, std::function<void()> done) {
            for (auto& e : json::parse(batch.data)) received_.push_back(e);
            done();
        });
    }
    void TearDown() override {
        conn_.disconnect(1);
        // A flush the bus scheduled on the main loop must run while the bus is still here.
        const gint64 until = g_get_monotonic_time() + 100 * 1000;
        while (g_get_monotonic_time() < until) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        fs::remove_all(home_);
    }

    json invoke(const std::string& command, const json& args) {
        std::optional<std::string> reply;
        bridge_.handle(to_text(json{{"invoke", command}, {"id", 1}, {"args", args}}),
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
    ConnState conn_{std::make_shared<TerminalEventBus>(events_)};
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
    // The terminal id as a bare integer.
    EXPECT_TRUE(wait_for_event(
        [](const json& e) { return e["event"] == "server-disconnected" && e["payload"] == 1; }));
    EXPECT_EQ(invoke("disconnect_server", {{"id", 1}}), json::parse(R"({"id":1,"ok":null})"));
}

}  // namespace
}  // namespace tc
