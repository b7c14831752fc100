/*
 * Creates cancel flags and raises them by key. The mutex guards the map, and both public calls
 * sweep out expired entries, so it needs no other clean-up.
 */
#include "sftp/transfer_cancels.h"

namespace tc {

CancelFlag TransferCancels::add(SessionKey id, std::uint64_t number) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_);
    prune();
    // A number used twice keeps both entries, and cancel() then raises both flags.
    flags_.emplace(std::pair{id, number}, flag);
    return flag;
}

void TransferCancels::cancel(SessionKey id, std::uint64_t number) {
    std::lock_guard lock(m_);
    const auto [begin, end] = flags_.equal_range({id, number});
    for (auto it = begin; it != end; ++it) {
        if (auto flag = it->second.lock()) flag->store(true, std::memory_order_relaxed);
    }
    prune();
}

void TransferCancels::prune() {
    std::erase_if(flags_, [](const auto& entry) { return entry.second.expired(); });
}

}  // namespace tc
