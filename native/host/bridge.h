// The request side of the bridge: one text frame from the page in, one reply frame out.
//
// Request:  {"invoke": "<command>", "id": <integer>, "args": {...}}
//           {"shell": "<facility>", "id": <integer>, "args": {...}}   (window title and the like)
//
// Commands and the shell's facilities are both entries of the command table; each form of
// request reaches only the entries called by it.
// Reply:    {"id": <id>, "ok": <value>}  or  {"id": <id>, "err": "<text>" | null}
//
// Both shells carry these frames unchanged; nothing here knows which shell is in use.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/json.h"
#include "common/page.h"
#include "common/result.h"
#include "host/command.h"
#include "host/executor.h"
#include "host/managed_state.h"

namespace tc {

class Bridge {
  public:
    using Reply = std::function<void(std::string reply)>;

    // Requests larger than this are refused unread; the largest real request is far smaller.
    static constexpr std::size_t kMaxRequestBytes = 64u << 20;
    static constexpr int kMaxDepth = 64;

    // Throws std::logic_error when two commands of `table` share a name: the second would never
    // be reached. `table` must outlive the bridge.
    Bridge(const std::vector<Command>& table, ManagedState& state, Executor& executor);

    // Main loop only. `page` is the page that sent the frame. `reply` is called exactly once, on
    // the main loop: before `handle` returns for refusals and commands that run on the main loop,
    // later for async commands and for commands that answer through a reply sender.
    void handle(std::string_view frame, PageId page, const Reply& reply);

  private:
    // The command of that name reached by that form of request, or null.
    const Command* find(const std::string& name, Called called) const;

    std::unordered_map<std::string, const Command*> commands_;
    ManagedState& state_;
    Executor& executor_;
};

// The reply frame for a request id (null when the request had none).
std::string reply_frame(const json& id, const Result<json>& outcome);

}  // namespace tc
