// The catalogue's records as the page sees them. Each converts to a JSON object whose keys come
// in the order the record lists them (snake case, like the columns); passwords are in the clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tc {

struct Group {
    std::int64_t id = 0;
    std::string name;
    std::int32_t sort_order = 0;
    std::optional<std::int64_t> parent_id;
};

// A server as the page reads it and as it sends it to add or change one. What each field takes
// part in (listing, written columns, arguments) is in catalogue/record_fields.h.
struct Server {
    std::optional<std::int64_t> id;  // none in what the page sends for a new server
    std::string name;
    std::string host;
    std::uint16_t port = 22;
    std::string user;
    std::string auth_type;
    std::optional<std::string> password;
    std::optional<std::string> key_path;
    std::optional<std::int64_t> group_id;
    std::optional<std::string> group_name;
    std::int32_t sort_order = 0;
    bool tunnel_enabled = false;
    std::optional<std::string> tunnel_host;
    std::optional<std::uint16_t> tunnel_port;
    std::optional<std::string> tunnel_user;
    std::optional<std::string> tunnel_auth_type;
    std::optional<std::string> tunnel_password;
    std::optional<std::string> tunnel_key_path;
    // "off", "plain" or "raw"; none follows the settings' default.
    std::optional<std::string> session_log;
    // A stored password that could not be decrypted is given as null with its flag set. The page
    // sends it back as loaded: a password that was unreadable and is still null keeps its stored
    // value, which may read again once its key is back.
    bool password_unreadable = false;
    bool tunnel_password_unreadable = false;
};

struct ServerUser {
    std::optional<std::int64_t> id;  // checked when sent, but a new server user gets a new id
    std::int64_t server_id = 0;
    std::string label;
    std::string user;
    std::string auth_type;
    std::optional<std::string> password;
    std::optional<std::string> key_path;
    std::int32_t sort_order = 0;
    bool password_unreadable = false;
};

// Unlike the other records, its keys on the wire are in camel case (serverId, serviceType) when
// the page sends it.
struct Service {
    std::optional<std::int64_t> id;
    std::int64_t server_id = 0;
    std::string name;
    std::string service_type;
    std::optional<std::string> url;
    std::optional<std::string> host;
    std::optional<std::int64_t> port;
    std::optional<std::string> username;
    std::optional<std::string> notes;
    std::int32_t sort_order = 0;
    std::vector<std::int64_t> related_server_ids;
};

// A service in the list of all services, with the names of its server and related servers.
struct ServiceFull : Service {
    std::string server_name;
    std::vector<std::string> related_server_names;
};

void to_json(json& j, const Group& g);
void to_json(json& j, const Server& s);
void to_json(json& j, const ServerUser& u);
void to_json(json& j, const Service& s);
void to_json(json& j, const ServiceFull& s);

}  // namespace tc
