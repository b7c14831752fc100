#include "catalogue/records.h"

namespace tc {

namespace {

template <class T>
json or_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

}  // namespace

void to_json(json& j, const Group& g) {
    j = json::object();
    j["id"] = g.id;
    j["name"] = g.name;
    j["sort_order"] = g.sort_order;
    j["parent_id"] = or_null(g.parent_id);
}

void to_json(json& j, const Server& s) {
    j = json::object();
    j["id"] = s.id;
    j["name"] = s.name;
    j["host"] = s.host;
    j["port"] = s.port;
    j["user"] = s.user;
    j["auth_type"] = s.auth_type;
    j["password"] = or_null(s.password);
    j["key_path"] = or_null(s.key_path);
    j["group_id"] = or_null(s.group_id);
    j["group_name"] = or_null(s.group_name);
    j["sort_order"] = s.sort_order;
    j["tunnel_enabled"] = s.tunnel_enabled;
    j["tunnel_host"] = or_null(s.tunnel_host);
    j["tunnel_port"] = or_null(s.tunnel_port);
    j["tunnel_user"] = or_null(s.tunnel_user);
    j["tunnel_auth_type"] = or_null(s.tunnel_auth_type);
    j["tunnel_password"] = or_null(s.tunnel_password);
    j["tunnel_key_path"] = or_null(s.tunnel_key_path);
    j["password_unreadable"] = s.password_unreadable;
    j["tunnel_password_unreadable"] = s.tunnel_password_unreadable;
}

void to_json(json& j, const ServerUser& u) {
    j = json::object();
    j["id"] = u.id;
    j["server_id"] = u.server_id;
    j["label"] = u.label;
    j["user"] = u.user;
    j["auth_type"] = u.auth_type;
    j["password"] = or_null(u.password);
    j["key_path"] = or_null(u.key_path);
    j["sort_order"] = u.sort_order;
    j["password_unreadable"] = u.password_unreadable;
}

void to_json(json& j, const Service& s) {
    j = json::object();
    j["id"] = s.id;
    j["server_id"] = s.server_id;
    j["name"] = s.name;
    j["service_type"] = s.service_type;
    j["url"] = or_null(s.url);
    j["host"] = or_null(s.host);
    j["port"] = or_null(s.port);
    j["username"] = or_null(s.username);
    j["notes"] = or_null(s.notes);
    j["sort_order"] = s.sort_order;
    j["related_server_ids"] = s.related_server_ids;
}

void to_json(json& j, const ServiceFull& s) {
    j = json::object();
    j["id"] = s.id;
    j["server_id"] = s.server_id;
    j["server_name"] = s.server_name;
    j["name"] = s.name;
    j["service_type"] = s.service_type;
    j["url"] = or_null(s.url);
    j["host"] = or_null(s.host);
    j["port"] = or_null(s.port);
    j["username"] = or_null(s.username);
    j["notes"] = or_null(s.notes);
    j["sort_order"] = s.sort_order;
    j["related_server_ids"] = s.related_server_ids;
    j["related_server_names"] = s.related_server_names;
}

}  // namespace tc
