/*
 * Builds the JSON for importing hosts by reading the user's client configuration, resolving its
 * hosts and turning each into an object. The same defaults serve both reading and resolving, so
 * "~/" in an Include path and in a key path means the same folder.
 */
#include "ssh/ssh_config_import.h"

#include "common/user_account.h"
#include "ssh/ssh_config_hosts.h"

namespace tc {
namespace {

// An absent value becomes an explicit null, so the key is present in every object.
json optional_text(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

json jump_json(const std::optional<SshConfigJump>& jump) {
    if (!jump) return nullptr;
    return json{{"host", jump->host},
                {"port", jump->port},
                {"user", jump->user},
                {"key_path", optional_text(jump->key_path)}};
}

json host_json(const SshConfigHost& h) {
    return json{{"name", h.name},
                {"host", h.host},
                {"port", h.port},
                {"user", h.user},
                {"key_path", optional_text(h.key_path)},
                {"jump", jump_json(h.jump)},
                {"left_out", h.left_out},
                {"refused", optional_text(h.refused)}};
}

}  // namespace

Result<json> ssh_config_entries() {
    const SshConfigDefaults defaults{home_folder(), user_name()};
    const std::string file = defaults.home + "/.ssh/config";
    auto read = read_config_lines(file, defaults.home);
    if (!read) return std::move(read).error();
    json entries = json::array();
    // Refused hosts are listed too, with their reason in "refused".
    for (const auto& host : ssh_config_hosts(read->lines, defaults)) {
        entries.push_back(host_json(host));
    }
    return json{{"file", file}, {"entries", std::move(entries)}, {"problems", read->problems}};
}

}  // namespace tc
