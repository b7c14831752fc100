/*
 * Counts units sent and acknowledged, and makes the reader wait while the gap is too wide.
 */
#include "terminal/output_credit.h"

#include <algorithm>

namespace tc {

void OutputCredit::acknowledge(std::uint64_t units) {
    std::lock_guard lock(m_);
    enabled_ = true;
    // A page cannot have written more than it was sent.
    const std::uint64_t sent = sent_.load();
    const std::uint64_t acknowledged = acknowledged_.load();
    // With 100 sent and 90 acknowledged, 30 more units count as 10. Without the limit the unsigned
    // difference would wrap to a huge backlog.
    acknowledged_ = acknowledged + std::min(units, sent - acknowledged);
    if (holding_ && sent - acknowledged_ < kLow) {
        holding_ = false;
        cv_.notify_all();
    }
}

bool OutputCredit::may_read_locked() const {
    return stopped_ || !holding_ || blocked_writers_ > 0;
}

bool OutputCredit::wait_for_room() {
    // The path without the lock; anything else is decided again under it, so no wake-up is missed.
    if (!stopped_ && !holding_ && (!enabled_ || sent_ - acknowledged_ <= kHigh)) return true;
    std::unique_lock lock(m_);
    if (enabled_ && sent_ - acknowledged_ > kHigh) holding_ = true;
    cv_.wait(lock, [&] { return may_read_locked(); });
    return !stopped_;
}

void OutputCredit::writer_blocked() {
    std::lock_guard lock(m_);
    ++blocked_writers_;
    cv_.notify_all();
}

void OutputCredit::writer_unblocked() {
    std::lock_guard lock(m_);
    --blocked_writers_;
}

void OutputCredit::stop() {
    std::lock_guard lock(m_);
    stopped_ = true;
    cv_.notify_all();
}

}  // namespace tc
