// The commands on services: what runs on a server, with any number of further related servers
// (rows of service_related_servers).
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/db_state.h"
#include "catalogue/record_args.h"
#include "catalogue/records.h"
#include "common/result.h"

namespace tc {

// The services of one server, by sort_order and name.
Result<std::vector<Service>> db_get_services(DbState& state, std::int64_t server_id);
// Every service, by its server's name, then sort_order and name.
Result<std::vector<ServiceFull>> db_get_all_services(DbState& state);
// The new service has no related servers yet; the page sets them right after.
Result<Service> db_add_service(DbState& state, Service service);
// Rewrites every column but server_id: a service never moves to another server.
Status db_update_service(DbState& state, Service service);
Status db_delete_service(DbState& state, std::int64_t id);
// Replaces the related servers as one transaction: on any failure the old list stays.
Status db_set_service_related_servers(DbState& state, std::int64_t service_id,
                                      std::vector<std::int64_t> server_ids);

}  // namespace tc
