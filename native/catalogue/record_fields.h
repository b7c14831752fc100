// One field list per catalogue record, in the order of the record's JSON form. A line says where
// the field comes from in the listing (`listed`), which column the page's value is written to
// (`stored`), and whether and how the page sends it (`from_page`, with the rule its value must
// pass). A new field is one line here, its member in catalogue/records.h and its schema step.
#pragma once

#include <tuple>

#include "catalogue/field_list.h"
#include "catalogue/forward_records.h"
#include "catalogue/record_rules.h"
#include "catalogue/records.h"

namespace tc::fields {

inline constexpr auto group = std::tuple{
    field("id", &Group::id).listed("id"),
    field("name", &Group::name).listed("name").stored("name"),
    field("sort_order", &Group::sort_order).listed("sort_order"),
    field("parent_id", &Group::parent_id).listed("parent_id").stored("parent_id"),
};

// The listing joins the server's group as g.
inline constexpr auto server = std::tuple{
    field("id", &Server::id).listed("s.id").from_page(),
    field("name", &Server::name).listed("s.name").stored("name").from_page(),
    field("host", &Server::host).listed("s.host").stored("host").from_page(rules::name),
    field("port", &Server::port).listed("s.port").stored("port").from_page(rules::port),
    field("user", &Server::user).listed("s.user").stored("user").from_page(rules::name),
    field("auth_type", &Server::auth_type).listed("s.auth_type").stored("auth_type").from_page(),
    field("password", &Server::password)
        .listed("s.password")
        .stored("password")
        .from_page()
        .kept_unless_replaced(&Server::password_unreadable),
    field("key_path", &Server::key_path)
        .listed("s.key_path")
        .stored("key_path")
        .from_page(rules::key_path),
    field("group_id", &Server::group_id).listed("s.group_id").stored("group_id").from_page(),
    field("group_name", &Server::group_name).listed("g.name"),
    field("sort_order", &Server::sort_order).listed("s.sort_order"),
    field("tunnel_enabled", &Server::tunnel_enabled)
        .listed("s.tunnel_enabled")
        .stored("tunnel_enabled")
        .from_page_or_default(),
    field("tunnel_host", &Server::tunnel_host)
        .listed("s.tunnel_host")
        .stored("tunnel_host")
        .from_page(rules::name),
    field("tunnel_port", &Server::tunnel_port)
        .listed("s.tunnel_port")
        .stored("tunnel_port")
        .from_page(rules::port),
    field("tunnel_user", &Server::tunnel_user)
        .listed("s.tunnel_user")
        .stored("tunnel_user")
        .from_page(rules::name),
    field("tunnel_auth_type", &Server::tunnel_auth_type)
        .listed("s.tunnel_auth_type")
        .stored("tunnel_auth_type")
        .from_page(),
    field("tunnel_password", &Server::tunnel_password)
        .listed("s.tunnel_password")
        .stored("tunnel_password")
        .from_page()
        .kept_unless_replaced(&Server::tunnel_password_unreadable),
    field("tunnel_key_path", &Server::tunnel_key_path)
        .listed("s.tunnel_key_path")
        .stored("tunnel_key_path")
        .from_page(rules::key_path),
    field("session_log", &Server::session_log)
        .listed("s.session_log")
        .stored("session_log")
        .from_page(rules::session_log),
    field("password_unreadable", &Server::password_unreadable).from_page_or_default(),
    field("tunnel_password_unreadable", &Server::tunnel_password_unreadable).from_page_or_default(),
};

inline constexpr auto server_user = std::tuple{
    field("id", &ServerUser::id).listed("id").from_page(),
    field("server_id", &ServerUser::server_id).listed("server_id").stored("server_id").from_page(),
    field("label", &ServerUser::label).listed("label").stored("label").from_page(),
    field("user", &ServerUser::user).listed("user").stored("user").from_page(rules::name),
    field("auth_type", &ServerUser::auth_type).listed("auth_type").stored("auth_type").from_page(),
    field("password", &ServerUser::password).listed("password").stored("password").from_page(),
    field("key_path", &ServerUser::key_path)
        .listed("key_path")
        .stored("key_path")
        .from_page(rules::key_path),
    field("sort_order", &ServerUser::sort_order).listed("sort_order"),
    field("password_unreadable", &ServerUser::password_unreadable),
};

// The listing names the services s; the related servers' ids come after the listed columns.
inline constexpr auto service = std::tuple{
    field("id", &Service::id).listed("s.id").from_page(),
    field("server_id", &Service::server_id)
        .listed("s.server_id")
        .stored("server_id", Written::on_insert)
        .from_page()
        .sent_as("serverId"),
    field("name", &Service::name).listed("s.name").stored("name").from_page(),
    field("service_type", &Service::service_type)
        .listed("s.service_type")
        .stored("service_type")
        .from_page()
        .sent_as("serviceType"),
    field("url", &Service::url).listed("s.url").stored("url").from_page(),
    field("host", &Service::host).listed("s.host").stored("host").from_page(),
    field("port", &Service::port).listed("s.port").stored("port").from_page(),
    field("username", &Service::username).listed("s.username").stored("username").from_page(),
    field("notes", &Service::notes).listed("s.notes").stored("notes").from_page(),
    field("sort_order", &Service::sort_order).listed("s.sort_order"),
    field("related_server_ids", &Service::related_server_ids),
};

// The list of all services also joins the owning server as o; the related servers' ids and names
// come after the listed columns.
inline constexpr auto service_full = std::tuple{
    field("id", &ServiceFull::id).listed("s.id"),
    field("server_id", &ServiceFull::server_id).listed("s.server_id"),
    field("server_name", &ServiceFull::server_name).listed("o.name"),
    field("name", &ServiceFull::name).listed("s.name"),
    field("service_type", &ServiceFull::service_type).listed("s.service_type"),
    field("url", &ServiceFull::url).listed("s.url"),
    field("host", &ServiceFull::host).listed("s.host"),
    field("port", &ServiceFull::port).listed("s.port"),
    field("username", &ServiceFull::username).listed("s.username"),
    field("notes", &ServiceFull::notes).listed("s.notes"),
    field("sort_order", &ServiceFull::sort_order).listed("s.sort_order"),
    field("related_server_ids", &ServiceFull::related_server_ids),
    field("related_server_names", &ServiceFull::related_server_names),
};

// The listing names the forwards f. Each value goes into one argument of the SSH client, so the
// rules keep out whatever could read as an option, a second argument or a socket path.
inline constexpr auto forward = std::tuple{
    field("id", &Forward::id).listed("f.id").from_page_or_default(),
    field("server_id", &Forward::server_id)
        .listed("f.server_id")
        .stored("server_id", Written::on_insert)
        .from_page_present(),
    field("name", &Forward::name)
        .listed("f.name")
        .stored("name")
        .from_page_present(rules::forward_name),
    field("kind", &Forward::kind)
        .listed("f.kind")
        .stored("kind")
        .from_page_present(rules::forward_kind),
    field("listen_address", &Forward::listen_address)
        .listed("f.listen_address")
        .stored("listen_address")
        .from_page_or_default(rules::forward_address),
    field("listen_port", &Forward::listen_port)
        .listed("f.listen_port")
        .stored("listen_port")
        .from_page_present(rules::port),
    field("target_host", &Forward::target_host)
        .listed("f.target_host")
        .stored("target_host")
        .from_page(rules::forward_address)
        .unread_while(is_dynamic),
    field("target_port", &Forward::target_port)
        .listed("f.target_port")
        .stored("target_port")
        .from_page(rules::port)
        .unread_while(is_dynamic),
    field("auto_start", &Forward::auto_start)
        .listed("f.auto_start")
        .stored("auto_start")
        .from_page_or_default(),
    field("sort_order", &Forward::sort_order).listed("f.sort_order"),
};

}  // namespace tc::fields
