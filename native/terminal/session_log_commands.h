// Session log commands: logging a terminal's output to a file, and where the logs are.
#pragma once

#include <optional>
#include <string>

#include "common/json.h"
#include "common/page.h"
#include "common/result.h"
#include "terminal/session_logs.h"

namespace tc {

// Logs terminal `id` from its next output on. `style` is "plain" (text without escape
// sequences) or "raw" (as the terminal got it); `timestamps` stamps each plain line with the
// time it began. Gives {"path": <the log file>}. Called before "connect_server", the log holds
// the session from its first byte.
Result<json> terminal_log_start(SessionLogs& logs, SessionKey id, std::string server_name,
                                std::string style, bool timestamps);
Status terminal_log_stop(SessionLogs& logs, SessionKey id);
// The folder of a server's logs (all logs without a name), made when missing.
Result<std::string> terminal_log_folder(SessionLogs& logs, std::optional<std::string> server_name);

}  // namespace tc
