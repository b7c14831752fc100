// The sending end of a command's reply that comes later: the command hands it on (to a worker
// thread, into a queue) and whoever holds it last completes it, from any thread, exactly once.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "common/result.h"

namespace tc {

// What a reply says when its sender was dropped without an answer; nothing in the program drops
// one on purpose, but a page must never wait for ever on a reply that cannot come.
inline constexpr char reply_dropped[] = "receiving on a closed channel";

template <class V>
class ReplySender {
  public:
    using Value = V;

    explicit ReplySender(std::function<void(Result<V>)> deliver) : deliver_(std::move(deliver)) {}
    ReplySender(ReplySender&& o) noexcept : deliver_(std::exchange(o.deliver_, nullptr)) {}
    ReplySender& operator=(ReplySender&& o) noexcept {
        if (this != &o) {
            drop();
            deliver_ = std::exchange(o.deliver_, nullptr);
        }
        return *this;
    }
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender() { drop(); }

    void send(Result<V> outcome) && {
        if (auto deliver = std::exchange(deliver_, nullptr)) deliver(std::move(outcome));
    }

  private:
    void drop() noexcept {
        if (auto deliver = std::exchange(deliver_, nullptr)) deliver(fail(reply_dropped));
    }

    std::function<void(Result<V>)> deliver_;
};

}  // namespace tc
