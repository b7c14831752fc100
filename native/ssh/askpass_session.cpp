/*
 * Answers password prompts, either at once from stored answers or by parking the reply descriptor
 * under a request number and raising an event until answer() or close() settles it.
 */
#include "ssh/askpass_session.h"

#include <sys/socket.h>

#include <cerrno>

namespace tc {
namespace {

// The helper waits for nothing more than this one reply; a helper that went away meanwhile
// costs nothing.
void reply_with(const UniqueFd& fd, const std::string& answer) {
    // The leading "+" makes even an empty answer one byte long, so it differs from no reply.
    const std::string reply = "+" + answer;
    std::string_view rest = reply;
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE.
        const ssize_t n = send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void AskpassSession::prompt(PromptRole role, std::string_view text, UniqueFd reply) {
    std::lock_guard lock(m_);
    if (closed_ || cancelled_) return;
    if (auto stored = answers_.take(role, text)) {
        reply_with(reply, *stored);
        return;
    }
    const std::uint64_t request = next_request_++;
    waiting_.emplace(request, std::move(reply));
    // The descriptor is stored before the event goes out, so the answer finds its request.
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
        // Later prompts are then dropped, even those with a stored answer.
        if (!text) cancelled_ = true;
    }
    if (text) reply_with(reply, *text);
}

void AskpassSession::close() {
    std::lock_guard lock(m_);
    closed_ = true;
    waiting_.clear();
}

}  // namespace tc
