// The running forwards, one SSH client each, by catalogue id.
//
// A forward's state goes "starting" → "running" once the client says its forward is up (see
// forward_command_line.h), or "failed" with the reason the client's last error lines give;
// stopping it (stop, a page gone, the program's end) makes it "stopped". Every change is
// reported to every page; password prompts no stored password answers go to the page that
// started the forward.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/forward_records.h"
#include "common/page.h"
#include "common/result.h"
#include "ssh/connection_settings.h"
#include "terminal/askpass_service.h"

namespace tc {

struct ForwardStatus {
    std::string state;   // a forward_texts::state_* name
    std::string reason;  // why it failed; empty otherwise
    bool operator==(const ForwardStatus&) const = default;
};

// Called from the forwards' threads, several at once; must not call back into the runner.
class ForwardEvents {
  public:
    virtual ~ForwardEvents() = default;
    virtual void state(std::int64_t forward, const ForwardStatus& status) = 0;
    // The client asks something no stored password answers: the page of `id` (whose number is
    // the forward's id) answers `request` with forward_answer_askpass.
    virtual void password_prompt(SessionKey id, std::uint64_t request, std::string_view prompt) = 0;
};

class ForwardRunner {
  public:
    // `askpass_program` is this program's file, the clients' password helper.
    ForwardRunner(std::shared_ptr<ForwardEvents> events, const std::string& askpass_program);
    ForwardRunner(const ForwardRunner&) = delete;
    ForwardRunner& operator=(const ForwardRunner&) = delete;
    ~ForwardRunner();

    // Stops the forward if it runs, then starts it for the page of `id` (id.id is the
    // forward's id). Returns once the client runs; its state comes as events.
    Status start(SessionKey id, const Forward& forward, const ConnectionSettings& settings);
    void stop(std::int64_t forward);
    void answer_prompt(std::int64_t forward, std::uint64_t request,
                       const std::optional<std::string>& answer);
    // Every forward that has a state, with it.
    std::map<std::int64_t, ForwardStatus> states();
    // Stops the forwards a page started, when the page is gone.
    void end_page(PageId page);
    // Stops every forward and removes the password helper's files: the program ends.
    void stop_all();

    struct Run;
    struct Board;

  private:
    void stop_locked(std::int64_t forward);

    std::mutex m_;
    std::map<std::int64_t, std::shared_ptr<Run>> runs_;
    const std::shared_ptr<Board> board_;
    Result<std::unique_ptr<AskpassService>> askpass_;
};

}  // namespace tc
