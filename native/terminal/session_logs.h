// The terminals whose output is being logged, by session, and the logs' folder in the data
// folder: logs/<server name>/<yyyy-mm-dd_HHMMSS>.log. Written from the sessions' reader threads,
// started and stopped from commands, several at once.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/page.h"
#include "common/result.h"
#include "terminal/session_log.h"

namespace tc {

class SessionLogs {
  public:
    explicit SessionLogs(std::filesystem::path root) : root_(std::move(root)) {}

    // A new log for session `id` (ending one it had), from its next output on; gives its path.
    Result<std::string> start(SessionKey id, std::string_view server_name, LogStyle style);
    void stop(SessionKey id);
    void write(SessionKey id, std::string_view text);
    // The page is gone, and with it its sessions.
    void end_page(PageId page);
    // The folder of a server's logs, or of all logs when `server_name` is empty; made when
    // missing, 0700.
    Result<std::string> folder(std::string_view server_name) const;

  private:
    // `path` and the logs' root made when missing, readable by the user only.
    Status make_folder(const std::filesystem::path& path) const;

    const std::filesystem::path root_;
    std::mutex m_;
    std::map<SessionKey, std::unique_ptr<SessionLog>> logs_;
};

}  // namespace tc
