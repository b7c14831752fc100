#include "catalogue/service_commands.h"

#include "catalogue/listing_sql.h"
#include "catalogue/related_lists.h"
#include "catalogue/texts.h"

namespace tc {

Result<std::vector<Service>> db_get_services(DbState& state, std::int64_t server_id) {
    return state.with([&](Db& db) -> Result<std::vector<Service>> {
        auto stmt = db.prepare(
            "SELECT s.id, s.server_id, s.name, s.service_type, s.url, s.host, s.port, s.username, "
            "s.notes, s.sort_order, GROUP_CONCAT(srs.server_id) "
            "FROM services s LEFT JOIN service_related_servers srs ON srs.service_id = s.id "
            "WHERE s.server_id = ?1 GROUP BY s.id ORDER BY s.sort_order, s.name");
        if (!stmt) return std::move(stmt).error();
        stmt->bind(1, server_id);
        return read_all<Service>(*stmt, [](Row& r) {
            return Service{r.int64(0),
                           r.int64(1),
                           r.text(2),
                           r.text(3),
                           r.opt_text(4),
                           r.opt_text(5),
                           r.opt_int64(6),
                           r.opt_text(7),
                           r.opt_text(8),
                           r.int32(9),
                           split_related_ids(r.opt_text(10))};
        });
    });
}

Result<std::vector<ServiceFull>> db_get_all_services(DbState& state) {
    return state.with([](Db& db) -> Result<std::vector<ServiceFull>> {
        auto stmt = db.prepare(listing_sql::all_services);
        if (!stmt) return std::move(stmt).error();
        std::optional<Error> names_problem;
        auto services = read_all<ServiceFull>(*stmt, [&](Row& r) {
            ServiceFull s{r.int64(0),
                          r.int64(1),
                          r.text(2),
                          r.text(3),
                          r.text(4),
                          r.opt_text(5),
                          r.opt_text(6),
                          r.opt_int64(7),
                          r.opt_text(8),
                          r.opt_text(9),
                          r.int32(10),
                          split_related_ids(r.opt_text(11)),
                          {}};
            auto names = parse_related_names(r.text(12));
            if (names) {
                s.related_server_names = std::move(*names);
            } else if (!names_problem) {
                names_problem = std::move(names).error();
            }
            return s;
        });
        if (services && names_problem) return *std::move(names_problem);
        return services;
    });
}

Result<Service> db_add_service(DbState& state, ServiceInput service) {
    auto id = state.with([&](Db& db) -> Result<std::int64_t> {
        auto st = db.run(
            "INSERT INTO services (server_id, name, service_type, url, host, port, username, "
            "notes) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            service.server_id, service.name, service.service_type, service.url, service.host,
            service.port, service.username, service.notes);
        if (!st) return std::move(st).error();
        return db.last_insert_rowid();
    });
    if (!id) return std::move(id).error();
    return Service{*id,
                   service.server_id,
                   std::move(service.name),
                   std::move(service.service_type),
                   std::move(service.url),
                   std::move(service.host),
                   service.port,
                   std::move(service.username),
                   std::move(service.notes),
                   0,
                   {}};
}

Status db_update_service(DbState& state, ServiceInput service) {
    if (!service.id) return fail(texts::missing_id);
    return state.with([&](Db& db) {
        return db.run(
            "UPDATE services SET name=?1, service_type=?2, url=?3, host=?4, port=?5, username=?6, "
            "notes=?7 WHERE id=?8",
            service.name, service.service_type, service.url, service.host, service.port,
            service.username, service.notes, *service.id);
    });
}

Status db_delete_service(DbState& state, std::int64_t id) {
    return state.with([&](Db& db) { return db.run("DELETE FROM services WHERE id=?1", id); });
}

Status db_set_service_related_servers(DbState& state, std::int64_t service_id,
                                      std::vector<std::int64_t> server_ids) {
    return state.with([&](Db& db) -> Status {
        auto tx = Transaction::begin(db);
        if (!tx) return std::move(tx).error();
        if (auto st = db.run("DELETE FROM service_related_servers WHERE service_id=?1", service_id);
            !st) {
            return st;
        }
        for (std::int64_t server_id : server_ids) {
            auto st = db.run(
                "INSERT OR IGNORE INTO service_related_servers (service_id, server_id) VALUES "
                "(?1,?2)",
                service_id, server_id);
            if (!st) return st;
        }
        return tx->commit();
    });
}

}  // namespace tc
