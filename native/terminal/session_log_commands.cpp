/*
 * Turns command arguments into calls on SessionLogs, which holds the running logs, and passes its
 * errors back.
 */
#include "terminal/session_log_commands.h"
#include "terminal/terminal_texts.h"

namespace tc {

Result<json> terminal_log_start(SessionLogs& logs, SessionKey id, std::string server_name,
                                std::string style, bool timestamps) {
    // Checked before start(), so an unknown style neither creates a file nor ends a running log.
    if (style != "plain" && style != "raw") return Error::text(terminal_texts::log_style_unknown);
    auto path =
        logs.start(id, server_name, LogStyle{.plain = style == "plain", .timestamps = timestamps});
    if (!path) return std::move(path).error();
    return json{{"path", *path}};
}

Status terminal_log_stop(SessionLogs& logs, SessionKey id) {
    logs.stop(id);
    return {};
}

Result<std::string> terminal_log_folder(SessionLogs& logs, std::optional<std::string> server_name) {
    // A missing name becomes an empty one, which folder() answers with the root.
    return logs.folder(server_name.value_or(""));
}

}  // namespace tc
