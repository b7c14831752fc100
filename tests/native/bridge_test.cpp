// The bridge end to end inside the process: request text in, reply text out, commands bound by
// the real binding code and run on the main loop or the async pool.
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>

#include "host/bridge.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "host/terminal_event_bus.h"

namespace tc {
namespace {

// No terminal here is logged: the logs' folder is never made.
SessionLogs& no_logs() {
    // Static, so that it outlives the event buses of the tests that are given it.
    static SessionLogs logs{std::filesystem::path()};
    return logs;
}

// Counts runs of resize_like and connect_like only. Tests set it to 0 and expect 0 afterwards to
// prove that a refused request never reached the function. Atomic, so it stays correct whichever
// thread a command runs on.
std::atomic<int> g_calls{0};

// Echoes its decoded arguments, so that a reply shows what the binding passed in and in which
// order.
Result<json> resize_like(std::int64_t id, std::uint16_t cols, std::uint16_t rows) {
    ++g_calls;
    return json{{"id", id}, {"cols", cols}, {"rows", rows}};
}

Result<json> connect_like(std::int64_t id, std::string host, std::uint16_t port, bool tunnel_enabled,
                          std::optional<std::string> tunnel_host, std::optional<std::uint16_t> tunnel_port) {
    ++g_calls;
    // An empty optional goes back as JSON null, so the test can read both optional keys from the
    // reply whether they were sent as null or not at all.
    return json{{"id", id}, {"host", host}, {"port", port}, {"tunnel", tunnel_enabled},
                {"tunnelHost", tunnel_host ? json(*tunnel_host) : json(nullptr)},
                {"tunnelPort", tunnel_port ? json(*tunnel_port) : json(nullptr)}};
}

Result<std::string> which_thread() {
    // Linux limits a thread name to 16 bytes with its terminating zero, so this buffer holds any
    // name whole.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::string(name);
}

Result<json> throws() { throw std::runtime_error("boom"); }
// Gives "err": null, a rejection without a text. It differs from returns_nothing, whose null
// stands under "ok" and means success.
Result<json> rejects_with_null() { return Error::none(); }
Status fails_with_text() { return fail("디스크가 가득 찼습니다"); }
Result<Unit> returns_nothing() { return Unit{}; }

// Answers from a thread of its own, as a connection's worker does, after the command returned.
void answers_later(std::int64_t id, ReplySender<std::int64_t> reply) {
    // The sender is moved into the thread, and send is called on an rvalue, which is why the
    // lambda must be mutable. The detached thread touches only what it captured, so it does not
    // depend on the test's locals.
    std::thread([id, reply = std::move(reply)]() mutable { std::move(reply).send(id * 2); })
        .detach();
}
// Lets its reply sender go without an answer.
void drops_reply(ReplySender<std::string>) {}

const std::vector<Command>& test_table() {
    // Keys stand in parameter order; a ReplySender parameter gets no key, as it does not come from
    // the page. which_thread is bound twice, so that the same function shows where each Runs value
    // puts it. The last entry is a shell facility, reached by "shell" and not by "invoke".
    static const std::vector<Command> t = {
        make_command<&resize_like>("resize_like", Runs::ui, "id", "cols", "rows"),
        make_command<&connect_like>("connect_like", Runs::ui, "id", "host", "port", "tunnelEnabled",
                                    "tunnelHost", "tunnelPort"),
        make_command<&which_thread>("which_thread_ui", Runs::ui),
        make_command<&which_thread>("which_thread_async", Runs::async),
        make_command<&throws>("throws", Runs::ui),
        make_command<&rejects_with_null>("rejects_with_null", Runs::async),
        make_command<&fails_with_text>("fails_with_text", Runs::ui),
        make_command<&returns_nothing>("returns_nothing", Runs::ui),
        make_command<&answers_later>("answers_later", Runs::ui, "id"),
        make_command<&drops_reply>("drops_reply", Runs::ui),
        make_shell_command<&resize_like>("facility_like", "id", "cols", "rows"),
    };
    return t;
}

class BridgeTest : public ::testing::Test {
protected:
    // Sends one frame and runs the main loop until its reply arrives.
    json call(std::string_view frame) {
        std::optional<std::string> reply;
        bool inline_reply = true;
        const auto main = std::this_thread::get_id();
        // The callback writes to locals of this call by reference, so call must not return before
        // the reply came. The blocking loop below ensures that, at the price that a command which
        // never answers hangs the test.
        bridge_.handle(frame, 1, [&, main](std::string text) {
            EXPECT_EQ(std::this_thread::get_id(), main) << "replies go out on the main loop";
            reply = std::move(text);
        });
        // Taken before the loop turns: a reply already here was sent from inside handle, so the
        // command ran on this thread. A reply that comes later was delivered by the main loop.
        inline_reply = reply.has_value();
        while (!reply) g_main_context_iteration(nullptr, TRUE);
        last_inline_ = inline_reply;
        return json::parse(*reply);
    }
    json invoke(const std::string& cmd, const json& args) {
        // The id is fixed at 7, which lets a test check that the reply carries the id of its
        // request.
        return call(to_text(json{{"invoke", cmd}, {"id", 7}, {"args", args}}));
    }

    ManagedState state_;
    Executor executor_{2};
    // Declared after state_ and executor_, which its constructor is given: members are built in
    // this order and destroyed in reverse, so both exist for as long as the bridge does.
    Bridge bridge_{test_table(), state_, executor_};
    bool last_inline_ = false;
};

TEST_F(BridgeTest, MalformedFramesAreRefusedWithoutRunning) {
    g_calls = 0;
    // 200000 open brackets would exhaust the stack of a parser that recurses once per level
    // without a limit.
    const std::string deep(200000, '[');
    // 3 MiB of a byte that can only continue a UTF-8 character, never begin one. A refusal that
    // quoted it raw would fail too, because call parses the reply as JSON.
    const std::string garbage(3 << 20, '\x9c');
    const std::map<std::string, std::string> frames = {
        {"not json", "hello"},
        {"array", "[1,2]"},
        {"no id", R"({"invoke":"resize_like","args":{}})"},
        {"string id", R"({"id":"1","invoke":"resize_like"})"},
        {"no command", R"({"id":1})"},
        {"args not object", R"({"id":1,"invoke":"resize_like","args":[1,2,3]})"},
        {"deep nesting", deep},
        {"megabytes of garbage", garbage},
        {"truncated", R"({"id":1,"invoke":"resize_li)"},
    };
    for (const auto& [name, frame] : frames) {
        json reply = call(frame);
        // contains comes first because operator[] on a non-const json object inserts a null for a
        // missing key; asked the other way round, the later check for "ok" or "err" could find a
        // key the test itself had made.
        EXPECT_TRUE(reply.contains("err") && reply["err"].is_string()) << name << ": " << reply.dump();
        EXPECT_FALSE(reply.contains("ok")) << name;
    }
    EXPECT_EQ(g_calls, 0);
    // The bridge keeps serving after all of that.
    EXPECT_EQ(invoke("resize_like", {{"id", 1}, {"cols", 80}, {"rows", 24}})["ok"]["cols"], 80);
}

TEST_F(BridgeTest, OversizedRequestIsRefusedUnread) {
    std::string huge = R"({"id":3,"invoke":"resize_like","args":{"data":[)";
    while (huge.size() <= Bridge::kMaxRequestBytes) huge += "255,255,255,255,255,255,255,255,";
    // Closes the list and both objects, so the frame is valid JSON and its size is the only reason
    // left to refuse it.
    huge += "1]}}";
    json reply = call(huge);
    // The frame does carry the id 3; a null id in the reply shows that it was refused before being
    // parsed.
    EXPECT_TRUE(reply["id"].is_null());
    EXPECT_TRUE(reply["err"].is_string());
}

TEST_F(BridgeTest, DecodingRefusalsNameCommandAndKeyAndRunNothing) {
    g_calls = 0;
    struct Case {
        const char* name;
        const char* command;
        json args;
        const char* key;
    };
    // Each case spoils one argument and leaves those before it valid, so the key named in the
    // refusal is unambiguous. The -1 for tunnelPort shows that an optional argument may be missing
    // but not wrong, and the last case that a trailing reply sender does not bypass decoding.
    const std::vector<Case> cases = {
        {"cols 70000", "resize_like", {{"id", 1}, {"cols", 70000}, {"rows", 24}}, "cols"},
        {"id as text", "resize_like", {{"id", "1"}, {"cols", 80}, {"rows", 24}}, "id"},
        {"rows missing", "resize_like", {{"id", 1}, {"cols", 80}}, "rows"},
        {"tunnelEnabled missing", "connect_like", {{"id", 1}, {"host", "h"}, {"port", 22}}, "tunnelEnabled"},
        {"tunnelPort out of range", "connect_like",
         {{"id", 1}, {"host", "h"}, {"port", 22}, {"tunnelEnabled", true}, {"tunnelPort", -1}}, "tunnelPort"},
        {"id missing before a reply sender", "answers_later", json::object(), "id"},
    };
    for (const auto& c : cases) {
        json reply = invoke(c.command, c.args);
        // ASSERT, not EXPECT: the next line converts "err" to a string, which would throw if the
        // key were missing.
        ASSERT_TRUE(reply.contains("err")) << c.name;
        const std::string err = reply["err"];
        EXPECT_NE(err.find(c.command), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find(c.key), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(reply["id"], 7);
    }
    EXPECT_EQ(g_calls, 0);
}

TEST_F(BridgeTest, OptionalKeysMayBeMissingOrNull) {
    // tunnelHost is sent as null and tunnelPort is left out, so one request covers both ways of
    // giving no value.
    json reply = invoke("connect_like", {{"id", 4}, {"host", "h"}, {"port", 22}, {"tunnelEnabled", false},
                                         {"tunnelHost", nullptr}});
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    EXPECT_TRUE(reply["ok"]["tunnelHost"].is_null());
    EXPECT_TRUE(reply["ok"]["tunnelPort"].is_null());
    // Unknown extra keys are ignored, as a newer page may send more than this build knows.
    reply = invoke("resize_like", {{"id", 1}, {"cols", 0}, {"rows", 65535}, {"extra", 1}});
    // 0 columns and 65535 rows are the two ends of the 16-bit range. Decoding checks the type and
    // the range, not whether the size makes sense for a terminal.
    EXPECT_EQ(reply["ok"]["rows"], 65535);
}

TEST_F(BridgeTest, ResultsErrorsAndThrows) {
    json reply = invoke("fails_with_text", json::object());
    EXPECT_EQ(reply["err"], "디스크가 가득 찼습니다");
    reply = invoke("returns_nothing", json::object());
    // Success without a value is "ok": null, so the key's presence tells the outcome and not its
    // value. The same holds for "err": null further down.
    EXPECT_TRUE(reply.contains("ok") && reply["ok"].is_null());
    reply = invoke("throws", json::object());
    // The exception has to end as an error reply; if it left handle, it would end this test
    // instead. The wording is left open.
    EXPECT_TRUE(reply["err"].is_string());
    reply = invoke("rejects_with_null", json::object());
    EXPECT_TRUE(reply.contains("err") && reply["err"].is_null()) << reply.dump();
    reply = invoke("no_such_command", json::object());
    EXPECT_NE(reply["err"].get<std::string>().find("no_such_command"), std::string::npos);
}

TEST_F(BridgeTest, UiCommandsRunOnTheCallingThreadAsyncOnesOnThePool) {
    json ui = invoke("which_thread_ui", json::object());
    EXPECT_TRUE(last_inline_);
    char main_name[16] = {};
    pthread_getname_np(pthread_self(), main_name, sizeof main_name);
    // An inline command sees the name of the test's own thread, whatever that is, so no name is
    // fixed here.
    EXPECT_EQ(ui["ok"], main_name);

    json async = invoke("which_thread_async", json::object());
    EXPECT_FALSE(last_inline_) << "an async reply must come later, from the main loop";
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the name may differ from one pool thread to another.
    EXPECT_EQ(async["ok"].get<std::string>().rfind("tc-async-", 0), 0u) << async.dump();
}

TEST_F(BridgeTest, ACommandWithAReplySenderAnswersFromAnyThreadOnce) {
    json later = invoke("answers_later", {{"id", 21}});
    EXPECT_FALSE(last_inline_);
    // 21 doubled by answers_later. call also checks that this reply, sent from a detached thread,
    // was handed over on the main loop.
    EXPECT_EQ(later["ok"], 42) << later.dump();
    json dropped = invoke("drops_reply", json::object());
    // A sender destroyed unanswered must still produce a reply, otherwise the page would wait
    // forever, and so would the loop in call.
    EXPECT_EQ(dropped["err"], reply_dropped) << dropped.dump();
}

TEST_F(BridgeTest, ShellRequestsReachTheShellsFacilitiesAndNothingElse) {
    const auto shell = [&](const json& name, const json& args) {
        return call(to_text(json{{"shell", name}, {"id", 9}, {"args", args}}));
    };
    json reply = shell("facility_like", {{"id", 1}, {"cols", 80}, {"rows", 24}});
    EXPECT_EQ(reply["ok"]["cols"], 80) << reply.dump();
    EXPECT_TRUE(last_inline_) << "a facility runs on the main loop";
    // Its arguments are decoded as a command's are.
    reply = shell("facility_like", {{"id", 1}, {"cols", 80}});
    EXPECT_EQ(reply["err"], "Command facility_like: missing argument \"rows\"");

    struct Case {
        const char* name;
        std::string frame;
        const char* refusal;
    };
    // Commands and facilities are looked up separately: a name from one set is unknown in the
    // other, in both directions. When the name is not text, the refusal leaves it out. The id 9
    // comes back each time, because these frames parse and only the name is refused.
    for (const auto& c : std::vector<Case>{
             {"a facility invoked", R"({"id":9,"invoke":"facility_like","args":{}})",
              "Unknown command: facility_like"},
             {"a command asked of the shell", R"({"id":9,"shell":"resize_like","args":{}})",
              "Request refused: unknown shell request resize_like"},
             {"an unknown facility", R"({"id":9,"shell":"no_such","args":{}})",
              "Request refused: unknown shell request no_such"},
             {"a facility that is no text", R"({"id":9,"shell":7})",
              "Request refused: unknown shell request"},
         }) {
        reply = call(c.frame);
        EXPECT_EQ(reply["err"], c.refusal) << c.name;
        EXPECT_EQ(reply["id"], 9) << c.name;
    }
}

TEST_F(BridgeTest, ApplicationCommandsOfTheRealTable) {
    ManagedState state;
    Bridge real(command_table(), state, executor_);
    std::optional<std::string> reply;
    real.handle(R"({"invoke":"app_build_version","id":1})", 1, [&](std::string r) { reply = r; });
    // The main loop is not run here, so the reply must already have come from inside handle. The
    // assertion also guards the dereference below.
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply)["ok"], "1.0.7.1");
}

TEST_F(BridgeTest, ATableNamingACommandTwiceIsRefused) {
    ManagedState state;
    const std::vector<Command> twice = {
        make_command<&which_thread>("which_thread", Runs::ui),
        make_command<&returns_nothing>("which_thread", Runs::ui),
    };
    // The clash must surface when the bridge is built, not at the first request, where one of the
    // two entries would silently hide the other.
    EXPECT_THROW(Bridge(twice, state, executor_), std::logic_error);
}

// Keeps every batch the bus delivers.
void record(EventBus& bus, std::vector<EventBus::Batch>& batches) {
    // Calls done() before returning, so no batch is left unfinished when the next one comes. The
    // list is held by reference and must exist while the loop delivers.
    bus.set_sink([&batches](EventBus::Batch batch, std::function<void()> done) {
        batches.push_back(std::move(batch));
        done();
    });
}

TEST(EventBus, BatchesKeepPerThreadOrderAndStayUnderTheCap) {
    EventBus bus;
    std::vector<json> received;
    size_t batches = 0, largest = 0;
    bus.set_sink([&](EventBus::Batch batch, std::function<void()> done) {
        ++batches;
        largest = std::max(largest, batch.data.size());
        for (auto& e : json::parse(batch.data)) received.push_back(e);
        done();
    });
    constexpr int kPerThread = 3000;
    const std::string text(1000, 'x');
    auto emitter = [&](int thread) {
        for (int i = 0; i < kPerThread; ++i) bus.emit("pty-output", json{{"id", thread}, {"seq", i}, {"data", text}});
    };
    std::thread a(emitter, 1), b(emitter, 2);
    // Both threads are joined before the loop first turns, so about 6 MB of events has to queue
    // up; an emit that waited for a delivery would hang here.
    a.join();
    b.join();
    while (received.size() < 2 * kPerThread) g_main_context_iteration(nullptr, TRUE);

    std::map<int, int> next;
    for (const auto& e : received) {
        EXPECT_EQ(e["event"], "pty-output");
        const int thread = e["payload"]["id"];
        // A new map entry starts at 0, so each thread's numbers must run 0, 1, 2 and so on; a
        // lost, repeated or swapped event fails. How the two threads interleave is left open.
        EXPECT_EQ(e["payload"]["seq"], next[thread]++);
    }
    EXPECT_EQ(next[1], kPerThread);
    EXPECT_EQ(next[2], kPerThread);
    EXPECT_LE(largest, EventBus::kFlushBytes + 2);
    // With 6000 events this demands fewer than 600 batches.
    EXPECT_LT(batches, received.size() / 10) << "events should travel in batches";
}

TEST(EventBus, EventsWithoutAListenerAreDropped) {
    EventBus bus;
    bus.emit("server-disconnected", 3);
    std::vector<std::string> batches;
    bus.set_sink([&](EventBus::Batch batch, std::function<void()> done) {
        batches.push_back(batch.data);
        done();
    });
    bus.emit("server-disconnected", 4);
    while (batches.empty()) g_main_context_iteration(nullptr, TRUE);
    // The event with payload 3 came before any sink was set, so the first batch must hold payload
    // 4 alone; the bus does not keep early events for a later listener.
    EXPECT_EQ(json::parse(batches[0]), json::parse(R"([{"event":"server-disconnected","payload":4}])"));
}

// Browser mode: output travels in binary batches, what one terminal prints in a row merged,
// each in its place among the events.
TEST(EventBus, BinaryOutputIsMergedPerTerminalAndKeepsItsPlace) {
    EventBus bus;
    bus.set_binary_output(true);
    std::vector<EventBus::Batch> batches;
    record(bus, batches);
    TerminalEventBus terminals(bus, no_logs());
    terminals.output({1, 7}, "ab", 2);
    terminals.output({1, 7}, "cd", 2);
    terminals.output({1, -2}, "한글 😀\r\n", 7);
    bus.emit("transfer-progress", 1);
    bus.emit("transfer-progress", 2);
    // The same terminal as "abcd", but other events came between, so "e" must start a batch of its
    // own; joined to the earlier text it would overtake the progress events.
    terminals.output({1, 7}, "e", 1);
    terminals.disconnected({1, 7}, SessionEnd::dropped);
    while (batches.size() < 4) g_main_context_iteration(nullptr, TRUE);

    // Id, UTF-16 length and byte length, little-endian, then the bytes: "한글 😀\r\n" is 7 code
    // units in 13 bytes.
    auto piece = [](std::string header, std::string_view text) {
        header += text;
        return header;
    };
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_TRUE(batches[0].binary);
    // The length 16 is given because the header contains zero bytes, at the first of which a plain
    // C string would end. It reads as id 7, 4 units and 4 bytes: "ab" and "cd" merged under one
    // header with their counts added.
    std::string first = piece(std::string("\x07\0\0\0\0\0\0\0\x04\0\0\0\x04\0\0\0", 16), "abcd");
    // -2 is written in two's complement, hence fe followed by seven ff. The bytes add up as 6 for
    // the two syllables, 1 for the space, 4 for the emoji and 2 for the line end, 13 or 0x0d.
    first += piece(std::string("\xfe\xff\xff\xff\xff\xff\xff\xff\x07\0\0\0\x0d\0\0\0", 16), "한글 😀\r\n");
    EXPECT_EQ(batches[0].data, first);
    EXPECT_FALSE(batches[1].binary);
    EXPECT_EQ(json::parse(batches[1].data),
              json::parse(R"([{"event":"transfer-progress","payload":1},{"event":"transfer-progress","payload":2}])"));
    EXPECT_EQ(batches[2].data, piece(std::string("\x07\0\0\0\0\0\0\0\x01\0\0\0\x01\0\0\0", 16), "e"));
    // The payload names the terminal only; the page number 1 from the session key does not appear
    // in it.
    EXPECT_EQ(json::parse(batches[3].data), json::parse(R"([{"event":"server-disconnected","payload":{"id":7,"reason":"dropped"}}])"));
}

// A flood in browser mode, reads of a few kilobytes with now and then one of another terminal,
// delivered while it is being read: every piece's header matches its text, each terminal's text
// arrives whole and in order, and the batches are large and few.
TEST(EventBus, BinaryOutputFloodArrivesWholeInLargeBatches) {
    EventBus bus;
    bus.set_binary_output(true);
    std::vector<EventBus::Batch> batches;
    record(bus, batches);
    TerminalEventBus terminals(bus, no_logs());
    constexpr int kReads = 3000;
    std::vector<std::pair<std::int64_t, std::string>> reads;
    std::map<std::int64_t, std::string> sent;
    std::map<std::int64_t, std::size_t> sent_units;
    std::size_t total = 0;
    for (int i = 0; i < kReads; ++i) {
        // Reads 499, 999 and so on up to 2999 belong to terminal -2, six in all, and each
        // interrupts a run of terminal 1.
        const std::int64_t id = i % 500 == 499 ? -2 : 1;
        // Lengths cycle through 4000 to 4006 and letters through a to z, so swapped or lost
        // neighbours change the joined text. The whole flood is about 12 MB.
        std::string text(4000 + i % 7, static_cast<char>('a' + i % 26));
        sent[id] += text;
        // Units are not bytes for most text: half the bytes tells a swapped header field apart.
        sent_units[id] += text.size() / 2;
        total += text.size();
        reads.emplace_back(id, std::move(text));
    }
    // Declared after everything it uses: a jthread joins when destroyed, and locals go in reverse
    // order, so even a failed ASSERT that leaves the test early waits for the thread while reads,
    // terminals and bus still exist.
    std::jthread reader([&] {
        for (const auto& [id, text] : reads) terminals.output({1, id}, text, text.size() / 2);
    });
    std::map<std::int64_t, std::string> received;
    std::map<std::int64_t, std::size_t> units;
    std::size_t got = 0, parsed = 0;
    // Bounded, so that lost output fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < total && std::chrono::steady_clock::now() < give_up) {
        // Does not block, unlike the other loops here, because a blocking turn with nothing to
        // deliver would never get back to the deadline check.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (; parsed < batches.size(); ++parsed) {
            const EventBus::Batch& batch = batches[parsed];
            ASSERT_TRUE(batch.binary);
            EXPECT_LE(batch.data.size(), EventBus::kBinaryFlushBytes);
            const auto le = [&](std::size_t at, int bytes) {
                std::uint64_t v = 0;
                // The cast to unsigned char matters for bytes such as 0xfe: as a signed char it
                // would be widened with ones and spoil all higher bytes of the value.
                for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(batch.data[at + i])) << (8 * i);
                return v;
            };
            // Walks the batch piece by piece: id at offset 0, units at 8, byte length at 12, then
            // the text. Both length checks come before the bytes are used and stop the test, since
            // a wrong length would send the walk past the end.
            for (std::size_t at = 0; at < batch.data.size();) {
                ASSERT_LE(at + EventBus::kOutputHeaderBytes, batch.data.size());
                const auto id = static_cast<std::int64_t>(le(at, 8));
                const std::size_t length = le(at + 12, 4);
                ASSERT_LE(at + EventBus::kOutputHeaderBytes + length, batch.data.size());
                received[id].append(batch.data, at + EventBus::kOutputHeaderBytes, length);
                units[id] += le(at + 8, 4);
                got += length;
                at += EventBus::kOutputHeaderBytes + length;
            }
        }
    }
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two maps of about
    // 12 MB each.
    EXPECT_TRUE(received == sent) << "a terminal's text arrived changed or out of order";
    EXPECT_EQ(units, sent_units);
    EXPECT_LT(batches.size(), kReads / 10u) << "a flood should travel in large batches";
}

// The desktop window: output is a "pty-output" event, what one terminal prints in a row merged.
TEST(EventBus, OutputIsMergedIntoJsonEventsWithoutBinaryOutput) {
    EventBus bus;
    std::vector<EventBus::Batch> batches;
    record(bus, batches);
    TerminalEventBus terminals(bus, no_logs());
    terminals.output({1, 3}, "x\n", 2);
    // Quotes and an escape character must survive JSON encoding. The 7 units are 3 for the quoted
    // y and 4 for the escape sequence.
    terminals.output({1, 3}, "\"y\"\x1b[0m", 7);
    terminals.output({1, 4}, "z", 1);
    terminals.password_prompt({1, 3}, 2, "Verification code: ");
    terminals.disconnected({1, 3}, SessionEnd::closed);
    while (batches.empty()) g_main_context_iteration(nullptr, TRUE);
    EXPECT_FALSE(batches[0].binary);
    // All calls came before the loop first turned, so one batch holds them in call order: the two
    // outputs of terminal 3 as one event, then terminal 4, the prompt and the end.
    EXPECT_EQ(json::parse(batches[0].data), json::parse(R"([
        {"event":"pty-output","payload":{"id":3,"data":"x\n\"y\"\u001b[0m"}},
        {"event":"pty-output","payload":{"id":4,"data":"z"}},
        {"event":"askpass-prompt","payload":{"id":3,"request":2,"prompt":"Verification code: "}},
        {"event":"server-disconnected","payload":{"id":3,"reason":"closed"}}])"));
}

}  // namespace
}  // namespace tc
