// The SELECTs of the three whole-catalogue listings, named so that the benchmark can hand the very
// same text to the sqlite3 shell.
#pragma once

namespace tc::listing_sql {

// Ungrouped servers (NULL group columns) sort first.
inline constexpr char servers[] =
    "SELECT s.id, s.name, s.host, s.port, s.user, s.auth_type, s.password, s.key_path, "
    "s.group_id, g.name, s.sort_order, s.tunnel_enabled, s.tunnel_host, s.tunnel_port, "
    "s.tunnel_user, s.tunnel_auth_type, s.tunnel_password, s.tunnel_key_path "
    "FROM servers s LEFT JOIN groups g ON g.id = s.group_id "
    "ORDER BY g.sort_order, g.name, s.sort_order, s.name";

inline constexpr char server_users[] =
    "SELECT id, server_id, label, user, auth_type, password, key_path, sort_order "
    "FROM server_users ORDER BY server_id, sort_order, label";

// The names are aggregated as a JSON array rather than joined with a separator: a server's name
// may contain any separator, and the n-th name must stay that of the n-th id. Both aggregates run
// over the same rows in the same order.
inline constexpr char all_services[] =
    "SELECT s.id, s.server_id, o.name, s.name, s.service_type, s.url, s.host, s.port, "
    "s.username, s.notes, s.sort_order, GROUP_CONCAT(srs.server_id), "
    "json_group_array(rs.name) FILTER (WHERE rs.id IS NOT NULL) "
    "FROM services s JOIN servers o ON o.id = s.server_id "
    "LEFT JOIN service_related_servers srs ON srs.service_id = s.id "
    "LEFT JOIN servers rs ON rs.id = srs.server_id "
    "GROUP BY s.id ORDER BY o.name, s.sort_order, s.name";

}  // namespace tc::listing_sql
