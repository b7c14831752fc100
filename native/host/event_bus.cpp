#include "host/event_bus.h"

#include <cstdio>

#include "host/main_loop.h"

namespace tc {

void EventBus::set_sink(Sink sink) {
    sink_ = std::move(sink);
    std::lock_guard lock(m_);
    has_sink_ = static_cast<bool>(sink_);
    if (!has_sink_) {
        queue_.clear();
        queued_bytes_ = 0;
    }
}

void EventBus::emit(std::string_view name, const json& payload) {
    emit_serialized(to_text(json{{"event", name}, {"payload", payload}}));
}

void EventBus::emit_serialized(std::string text) {
    std::lock_guard lock(m_);
    if (!has_sink_) return;
    if (queued_bytes_ + text.size() > kMaxQueuedBytes) {
        if (dropped_++ == 0) std::fputs("tidecrest: event queue full, dropping events\n", stderr);
        return;
    }
    queued_bytes_ += text.size();
    queue_.push_back(std::move(text));
    schedule_flush_locked(kFlushDelayMs);
}

std::size_t EventBus::dropped() const {
    std::lock_guard lock(m_);
    return dropped_;
}

void EventBus::schedule_flush_locked(unsigned delay_ms) {
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
    if (delay_ms == 0) {
        post_to_main([this] { flush(); });
    } else {
        post_to_main_after(delay_ms, [this] { flush(); });
    }
}

void EventBus::flush() {
    std::string batch = "[";
    {
        std::lock_guard lock(m_);
        flush_scheduled_ = false;
        if (in_flight_ || !sink_) return;
        while (!queue_.empty() && (batch.size() == 1 || batch.size() + queue_.front().size() <= kFlushBytes)) {
            if (batch.size() > 1) batch += ',';
            batch += queue_.front();
            queued_bytes_ -= queue_.front().size();
            queue_.pop_front();
        }
        if (batch.size() == 1) return;
        in_flight_ = true;
    }
    batch += ']';
    sink_(std::move(batch), [this] {
        std::lock_guard lock(m_);
        in_flight_ = false;
        if (!queue_.empty()) schedule_flush_locked(0);
    });
}

}  // namespace tc
