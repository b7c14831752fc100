#include "catalogue/listing_sql.h"

#include "catalogue/record_fields.h"

namespace tc::listing_sql {

std::string servers() {
    return "SELECT " + fields::select_list(fields::server) +
           " FROM servers s LEFT JOIN groups g ON g.id = s.group_id "
           "ORDER BY g.sort_order, g.name, s.sort_order, s.name";
}

std::string server_users() {
    return "SELECT " + fields::select_list(fields::server_user) +
           " FROM server_users ORDER BY server_id, sort_order, label";
}

std::string services_of_server() {
    return "SELECT " + fields::select_list(fields::service) +
           ", GROUP_CONCAT(srs.server_id) "
           "FROM services s LEFT JOIN service_related_servers srs ON srs.service_id = s.id "
           "WHERE s.server_id = ?1 GROUP BY s.id ORDER BY s.sort_order, s.name";
}

// The names are aggregated as a JSON array rather than joined with a separator: a server's name
// may contain any separator, and the n-th name must stay that of the n-th id. Both aggregates run
// over the same rows in the same order.
std::string all_services() {
    return "SELECT " + fields::select_list(fields::service_full) +
           ", GROUP_CONCAT(srs.server_id), "
           "json_group_array(rs.name) FILTER (WHERE rs.id IS NOT NULL) "
           "FROM services s JOIN servers o ON o.id = s.server_id "
           "LEFT JOIN service_related_servers srs ON srs.service_id = s.id "
           "LEFT JOIN servers rs ON rs.id = srs.server_id "
           "GROUP BY s.id ORDER BY o.name, s.sort_order, s.name";
}

}  // namespace tc::listing_sql
