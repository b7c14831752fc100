// The page's commands on running forwards. Argument keys in the command table, in parameter
// order; the login's settings come spread among the arguments, as for connect_server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/db_state.h"
#include "common/json.h"
#include "common/result.h"
#include "forwards/forward_runner.h"

namespace tc {

// Starts (or starts again) the catalogue's forward `id.id` with the server's login `settings`;
// answers null once the client runs. Its progress comes as "forward-state" events.
Status forward_start(ForwardRunner& runner, DbState& db, SessionKey id,
                     ConnectionSettings settings);
// Stops it; a forward that does not run is left as it is. Always null.
Status forward_stop(ForwardRunner& runner, std::int64_t id);
// Every forward that has a state: [{"id", "state", "reason"}].
Result<json> forward_states(ForwardRunner& runner);
// The user's answer to the forward's "forward-askpass-prompt" `request`; null cancels it.
Status forward_answer_askpass(ForwardRunner& runner, std::int64_t id, std::uint64_t request,
                              std::optional<std::string> answer);

}  // namespace tc
