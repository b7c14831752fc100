// Shared pieces of the SFTP tests: a real sshd for the suite, an SftpState whose events are
// recorded, and files made on the server's side of the disk as the test account's own.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/json.h"
#include "native/ssh_test_support.h"
#include "sftp/channel.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_state.h"
#include "sftp/transfer_cancels.h"
#include "ssh/connection_settings.h"
#include "support/sshd_fixture.h"

namespace tc::test {

struct RecordedEvent {
    std::string name;
    json payload;
};

// Records every SFTP event in the order it arrived.
class SftpEventLog {
  public:
    SftpEventSink sink();
    std::vector<RecordedEvent> events() const;
    // Waits (at most kPatience) until an event satisfies `match`.
    bool wait_for(const std::function<bool(const RecordedEvent&)>& match) const;
    bool wait_for(const std::string& name, const json& payload) const;
    // Runs `hook` on every event as it comes, on the sender's thread, before the sender goes
    // on: a test acts at an exact point of a transfer.
    void on_event(std::function<void(const RecordedEvent&)> hook);

  private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::vector<RecordedEvent> events_;
    std::function<void(const RecordedEvent&)> hook_;
};

class SftpTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static ConnectionSettings login();
    // The fixture reached through itself as the jump host.
    static ConnectionSettings through_jump();
    // Connects `id` and fails the test when that does not work.
    void connect(std::int64_t id, const ConnectionSettings& settings = login());

    // The account's home on the local disk, which the server serves.
    static std::filesystem::path remote_home() { return sshd_->home(); }
    // A file or folder below the home, owned by the test account (with every folder made on the
    // way).
    static void make_file(const std::filesystem::path& p, const std::string& bytes);
    static void make_dir(const std::filesystem::path& p);
    static void own(const std::filesystem::path& p);
    static uid_t account_uid();

    static SshdFixture* sshd_;
    static std::string* start_error_;
    TempDir local_;  // the local side of transfers, and HOME
    std::unique_ptr<ScopedHome> home_;
    SftpEventLog log_;
    std::unique_ptr<SftpState> sftp_;
    TransferCancels cancels_;
    int connections_ = 0;  // connections made by connect(), each of which reports its end
};

// A server that stops answering some of its connections while the others go on: the fixture's
// per-connection server processes that appear after construction are stopped with SIGSTOP by
// `freeze()`, as a server that hangs (or a link that silently drops everything) looks from the
// client. They get SIGCONT on destruction. A connection counts as made before construction only
// once it has answered a request: its final server process starts just after the login.
class ConnectionFreezer {
  public:
    explicit ConnectionFreezer(const SshdFixture& sshd);
    ~ConnectionFreezer();
    ConnectionFreezer(const ConnectionFreezer&) = delete;
    ConnectionFreezer& operator=(const ConnectionFreezer&) = delete;

    // Stops the processes serving the connections made since construction; how many.
    std::size_t freeze();

  private:
    std::vector<pid_t> serving() const;

    std::string fixture_dir_;
    std::vector<pid_t> before_;
    std::vector<pid_t> frozen_;
};

// Calls a command that answers through a reply sender (its last parameter) and waits for the
// answer.
template <class... P, class... A>
auto answer_of(void (*command)(P...), A&&... args) {
    using Sender = std::remove_cvref_t<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>>;
    using V = typename Sender::Value;
    auto [sent, answer] = make_slot<Result<V>>();
    auto slot = std::make_shared<SlotSender<Result<V>>>(std::move(sent));
    command(std::forward<A>(args)...,
            Sender([slot](Result<V> outcome) { std::move(*slot).send(std::move(outcome)); }));
    auto got = answer.wait();
    return got ? std::move(*got) : Result<V>(fail("no answer"));
}

std::string read_all(const std::filesystem::path& p);
// Bytes that differ from piece to piece, so a misplaced piece shows.
std::string patterned_bytes(std::size_t size);

}  // namespace tc::test
