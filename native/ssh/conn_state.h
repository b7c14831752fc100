// The terminal sessions of the page, by terminal id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/result.h"
#include "ssh/child_process.h"
#include "ssh/connection_settings.h"
#include "ssh/pty.h"
#include "ssh/terminal_events.h"
#include "ssh/terminal_session.h"

namespace tc {

// One live or ended-but-not-closed session. Dropping it closes our share of the controlling
// side; the reader, told to stop by discard(), lets go of the other share, and the terminal is
// hung up.
struct ConnEntry {
    std::shared_ptr<PtyMaster> pty;           // writer (under its own lock) and resizing
    std::shared_ptr<ChildProcess> child;      // the hang-up signal
    std::shared_ptr<SessionControl> control;  // closed flag, flow control, stop
};

// Guards the map with one lock. A thread holding it may take a session's writer or child lock;
// the session threads never take it.
class ConnState {
  public:
    explicit ConnState(std::shared_ptr<TerminalEvents> events) : events_(std::move(events)) {}
    ConnState(const ConnState&) = delete;
    ConnState& operator=(const ConnState&) = delete;
    // Ends every session silently.
    ~ConnState();

    // Ends a session already under `id` silently, starts the new one and returns once the child
    // runs and the threads are started.
    Status connect(std::int64_t id, const ConnectionSettings& settings, std::uint16_t cols,
                   std::uint16_t rows);
    // The calls below do nothing for an id with no session.
    Status write(std::int64_t id, std::string_view data);
    Status resize(std::int64_t id, std::uint16_t cols, std::uint16_t rows);
    void disconnect(std::int64_t id);
    void acknowledge(std::int64_t id, std::uint64_t units);

  private:
    std::mutex m_;
    std::map<std::int64_t, ConnEntry> entries_;
    const std::shared_ptr<TerminalEvents> events_;
};

}  // namespace tc
