// The terminal sessions of every page, by page and terminal number.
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
    Status connect(SessionKey id, const ConnectionSettings& settings, std::uint16_t cols,
                   std::uint16_t rows);
    // The calls below do nothing for an id with no session.
    Status write(SessionKey id, std::string_view data);
    Status resize(SessionKey id, std::uint16_t cols, std::uint16_t rows);
    void disconnect(SessionKey id);
    void acknowledge(SessionKey id, std::uint64_t units);
    // Ends every session of a page that is gone, silently.
    void end_page(PageId page);

  private:
    std::mutex m_;
    std::map<SessionKey, ConnEntry> entries_;
    const std::shared_ptr<TerminalEvents> events_;
};

}  // namespace tc
