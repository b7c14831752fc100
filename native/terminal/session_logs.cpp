/*
 * Each logged session has one entry in logs_, and its log ends when the entry is replaced or
 * erased, since destroying a SessionLog closes its file. m_ guards the map and also serialises the
 * writes to the logs.
 */
#include "terminal/session_logs.h"
#include "terminal/terminal_texts.h"

#include <sys/stat.h>

namespace tc {

Result<std::string> SessionLogs::start(SessionKey id, std::string_view server_name,
                                       LogStyle style) {
    const auto where = root_ / log_folder_name(server_name);
    if (auto made = make_folder(where); !made) return std::move(made).error();
    auto log = SessionLog::create(where, style);
    if (!log) return std::move(log).error();
    std::string path = (*log)->path().string();
    std::lock_guard lock(m_);
    // Replaces and closes an earlier log of this session. Any failure above returns first and
    // leaves that log running.
    logs_[id] = std::move(*log);
    return path;
}

void SessionLogs::stop(SessionKey id) {
    // Declared before the lock, so it is destroyed after the unlock and the file is closed without
    // holding up other sessions.
    std::unique_ptr<SessionLog> ended;
    std::lock_guard lock(m_);
    if (auto it = logs_.find(id); it != logs_.end()) {
        ended = std::move(it->second);
        logs_.erase(it);
    }
}

void SessionLogs::write(SessionKey id, std::string_view text) {
    // Held through the file write, so stop() or end_page() cannot destroy the log meanwhile.
    std::lock_guard lock(m_);
    if (logs_.empty()) return;
    if (auto it = logs_.find(id); it != logs_.end()) it->second->write(text);
}

void SessionLogs::end_page(PageId page) {
    std::lock_guard lock(m_);
    std::erase_if(logs_, [page](const auto& entry) { return entry.first.page == page; });
}

Result<std::string> SessionLogs::folder(std::string_view server_name) const {
    const auto path = server_name.empty() ? root_ : root_ / log_folder_name(server_name);
    if (auto made = make_folder(path); !made) return std::move(made).error();
    return path.string();
}

Status SessionLogs::make_folder(const std::filesystem::path& path) const {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Folders that already exist are no error, so repeated calls succeed.
    if (ec) return fail(terminal_texts::log_failed(path.string(), ec.message()));
    ::chmod(root_.c_str(), 0700);
    ::chmod(path.c_str(), 0700);
    return {};
}

}  // namespace tc
