// The cancel flags of queued transfers, by connection and transfer number.
//
// A queued transfer carries its own flag; this registry only keeps a weak reference, so a flag
// lives as long as the transfer that checks it and a finished transfer needs no clean-up here.
// The page cancels from the main loop while the connection's thread reads the flag between
// pieces.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "common/page.h"

namespace tc {

// Raised once, never lowered.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class TransferCancels {
  public:
    // A fresh flag for the transfer `number` of connection `id`.
    CancelFlag add(SessionKey id, std::uint64_t number);
    // Raises the flag of every transfer `number` of `id` still around; nothing for others.
    void cancel(SessionKey id, std::uint64_t number);

  private:
    // Drops the flags whose transfers are gone. Called with m_ held.
    void prune();

    std::mutex m_;
    std::multimap<std::pair<SessionKey, std::uint64_t>, std::weak_ptr<std::atomic<bool>>> flags_;
};

// True once `flag` (which may be empty: a transfer nobody can cancel) is raised.
inline bool is_cancelled(const CancelFlag& flag) {
    return flag && flag->load(std::memory_order_relaxed);
}

}  // namespace tc
