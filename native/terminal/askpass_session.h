// The password prompts of one connection attempt: stored answers first, the page for the rest.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/page.h"
#include "common/unique_fd.h"
#include "terminal/login_prompts.h"
#include "terminal/terminal_events.h"

namespace tc {

class AskpassSession {
  public:
    // Null `events`: nobody to ask, so only the stored passwords answer.
    AskpassSession(SessionKey id, StoredAnswers answers, std::shared_ptr<TerminalEvents> events)
        : id_(id), answers_(std::move(answers)), events_(std::move(events)) {}
    AskpassSession(const AskpassSession&) = delete;
    AskpassSession& operator=(const AskpassSession&) = delete;

    // A prompt from a helper, whose connection is `reply`: answered at once from the stored
    // passwords, else shown to the page, and the connection kept until the page answers.
    void prompt(PromptRole role, std::string_view text, UniqueFd reply);

    // The page's answer to `request`; no answer fails the prompt and every later one of the
    // attempt (the client would otherwise ask again for each try it has left). An unknown
    // request does nothing (answered already, or the session ended).
    void answer(std::uint64_t request, const std::optional<std::string>& text);

    // The session is over: waiting prompts fail, and nothing more is shown.
    void close();

  private:
    const SessionKey id_;
    std::mutex m_;
    StoredAnswers answers_;
    std::map<std::uint64_t, UniqueFd> waiting_;
    std::uint64_t next_request_ = 1;
    bool closed_ = false;
    bool cancelled_ = false;
    const std::shared_ptr<TerminalEvents> events_;
};

}  // namespace tc
