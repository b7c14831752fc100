// The SELECTs of the whole-catalogue listings, made from the records' field lists and named so
// that the benchmark can hand the very same text to the sqlite3 shell.
#pragma once

#include <string>

namespace tc::listing_sql {

// Ungrouped servers (NULL group columns) sort first.
std::string servers();
std::string server_users();
// One server's services, its id bound to ?1, with their related servers' ids.
std::string services_of_server();
std::string all_services();

}  // namespace tc::listing_sql
