#include "terminal/askpass_session.h"

#include "terminal/askpass_protocol.h"

namespace tc {

void AskpassSession::prompt(PromptRole role, std::string_view text, UniqueFd reply) {
    std::lock_guard lock(m_);
    if (closed_ || cancelled_) return;
    if (auto stored = answers_.take(role, text)) {
        askpass::send_all(reply.get(), "+" + *stored);
        return;
    }
    // Without a page to ask, the prompt fails here; a later one (the password after a default
    // key's passphrase) may still be a stored one's.
    if (!events_) return;
    const std::uint64_t request = next_request_++;
    waiting_.emplace(request, std::move(reply));
    events_->password_prompt(id_, request, text);
}

void AskpassSession::answer(std::uint64_t request, const std::optional<std::string>& text) {
    UniqueFd reply;
    {
        std::lock_guard lock(m_);
        auto it = waiting_.find(request);
        if (it == waiting_.end()) return;
        reply = std::move(it->second);
        waiting_.erase(it);
        if (!text) cancelled_ = true;
    }
    // The helper waits for this one reply; one that went away meanwhile costs nothing.
    if (text) askpass::send_all(reply.get(), "+" + *text);
}

void AskpassSession::close() {
    std::lock_guard lock(m_);
    closed_ = true;
    waiting_.clear();
}

}  // namespace tc
