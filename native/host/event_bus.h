// Events from the native side to the page.
//
// Any thread may emit. Events are serialised at once, queued, and flushed on the main loop a few
// milliseconds later as one JSON array per flush (capped in size), so a burst of terminal output
// costs one delivery to the page instead of thousands. One queue keeps the order of each thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "common/json.h"

namespace tc {

class EventBus {
public:
    // Receives one batch: the text of a JSON array of {"event": name, "payload": value} objects.
    // It calls `done` (on the main loop) once the page has taken the batch; the next flush waits
    // for it, so a slow page holds the queue here instead of in the shell.
    using Sink = std::function<void(std::string batch, std::function<void()> done)>;

    static constexpr std::size_t kFlushBytes = 256 << 10;
    static constexpr std::size_t kMaxQueuedBytes = 256u << 20;
    static constexpr unsigned kFlushDelayMs = 4;

    // Main loop only. With no sink (no page listening) events are dropped.
    void set_sink(Sink sink);

    // Any thread.
    void emit(std::string_view name, const json& payload);
    // An event already serialised as {"event": name, "payload": value}.
    void emit_serialized(std::string event);

    // Events dropped because the queue was full (for diagnostics and tests).
    std::size_t dropped() const;

private:
    void schedule_flush_locked(unsigned delay_ms);
    void flush();

    mutable std::mutex m_;
    std::deque<std::string> queue_;
    std::size_t queued_bytes_ = 0;
    std::size_t dropped_ = 0;
    bool flush_scheduled_ = false;
    bool has_sink_ = false;
    bool in_flight_ = false;  // main loop only
    Sink sink_;               // main loop only
};

}  // namespace tc
