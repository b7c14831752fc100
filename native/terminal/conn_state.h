// The terminal sessions of every page, by page and terminal number.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "ssh/connection_settings.h"
#include "terminal/askpass_service.h"
#include "terminal/askpass_session.h"
#include "terminal/child_process.h"
#include "terminal/pty.h"
#include "terminal/pty_writer.h"
#include "terminal/terminal_events.h"
#include "terminal/terminal_session.h"

namespace tc {

// One live or ended-but-not-closed session. Dropping it closes our share of the controlling
// side; the reader, told to stop by discard(), lets go of the other share, and the terminal is
// hung up.
struct ConnEntry {
    std::shared_ptr<PtyMaster> pty;           // resizing
    std::shared_ptr<PtyWriter> writer;        // keystrokes
    std::shared_ptr<ChildProcess> child;      // the hang-up signal
    std::shared_ptr<SessionControl> control;  // flow control, stop
    std::shared_ptr<AskpassSession> askpass;  // null for a local shell
    ConnectionSettings settings;
    std::string pid_name;  // of the remote process-id file
};

// What a session's login is, for work done beside the terminal with the same login.
struct SessionLogin {
    ConnectionSettings settings;
    bool local = false;
    std::string pid_name;
};

// Guards the map with one lock. A thread holding it may take a session's writer or child lock;
// the session threads never take it. Writing, the password helper and the sessions' ends never
// hold it while they wait.
class ConnState {
  public:
    // `askpass_program` is this program's file: the SSH clients start it as their password
    // helper.
    ConnState(std::shared_ptr<TerminalEvents> events, const std::string& askpass_program);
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
    // The page's answer to a password prompt of the session; null fails the prompt.
    void answer_prompt(SessionKey id, std::uint64_t request,
                       const std::optional<std::string>& answer);
    std::optional<SessionLogin> login_of(SessionKey id);
    // Ends every session of a page that is gone, silently.
    void end_page(PageId page);
    // Stops the password helper's socket and removes its folder, for a program that ends
    // without destroying this state.
    void remove_askpass_files();

  private:
    void end_silently(const ConnEntry& entry);

    std::mutex m_;
    std::map<SessionKey, ConnEntry> entries_;
    const std::shared_ptr<TerminalEvents> events_;
    // Absent when it could not start: remote sessions then fail with its reason.
    Result<std::unique_ptr<AskpassService>> askpass_;
};

}  // namespace tc
