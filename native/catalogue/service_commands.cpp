/*
 * Runs the SQL for services inside state.with, on the connection passed to each lambda. Plain
 * columns are read and written through the shared field lists, while related servers live in a
 * link table: listings get them as aggregated columns after the plain ones, and adding or updating
 * a service leaves them alone. Only db_set_service_related_servers writes links directly.
 */
#include "catalogue/service_commands.h"

#include "catalogue/listing_sql.h"
#include "catalogue/record_fields.h"
#include "catalogue/related_lists.h"
#include "catalogue/texts.h"

namespace tc {

Result<std::vector<Service>> db_get_services(DbState& state, std::int64_t server_id) {
    return state.with([&](Db& db) -> Result<std::vector<Service>> {
        auto stmt = db.prepare(listing_sql::services_of_server());
        if (!stmt) return std::move(stmt).error();
        // The result needs no check here: the statement keeps a failed bind and its next step()
        // reports it.
        stmt->bind(1, server_id);
        // The plain columns come first, so their count is the index of the ids: with 10 of them in
        // columns 0 to 9, the ids are column 10.
        const int related_ids = fields::selected_count(fields::service);
        return read_all<Service>(*stmt, [&](Row& r) {
            auto s = fields::read_row<Service>(r, fields::service);
            s.related_server_ids = split_related_ids(r.opt_text(related_ids));
            return s;
        });
    });
}

Result<std::vector<ServiceFull>> db_get_all_services(DbState& state) {
    return state.with([](Db& db) -> Result<std::vector<ServiceFull>> {
        auto stmt = db.prepare(listing_sql::all_services());
        if (!stmt) return std::move(stmt).error();
        const int related_ids = fields::selected_count(fields::service_full);
        // The row callback returns a record and not a result, so the first names error is kept
        // here and fails the whole listing once the rows are read.
        std::optional<Error> names_problem;
        auto services = read_all<ServiceFull>(*stmt, [&](Row& r) {
            auto s = fields::read_row<ServiceFull>(r, fields::service_full);
            s.related_server_ids = split_related_ids(r.opt_text(related_ids));
            auto names = parse_related_names(r.text(related_ids + 1));
            if (names) {
                s.related_server_names = std::move(*names);
            } else if (!names_problem) {
                names_problem = std::move(names).error();
            }
            return s;
        });
        // A failed read takes precedence over a names error, since it is returned as it is.
        if (services && names_problem) return *std::move(names_problem);
        return services;
    });
}

Result<Service> db_add_service(DbState& state, Service service) {
    auto id = state.with(
        [&](Db& db) { return fields::insert_row(db, "services", service, fields::service); });
    if (!id) return std::move(id).error();
    // As the listing would give it: a new service sorts first and has no related servers yet.
    service.id = *id;
    service.sort_order = 0;
    service.related_server_ids.clear();
    return service;
}

Status db_update_service(DbState& state, Service service) {
    if (!service.id) return fail(texts::missing_id);
    return state.with([&](Db& db) {
        return fields::update_row(db, "services", service, *service.id, fields::service);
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
        // From here a return without commit destroys tx, which rolls back this delete and the
        // links added so far. With an empty server_ids the delete alone is committed, leaving no
        // links.
        if (auto st = db.run("DELETE FROM service_related_servers WHERE service_id=?1", service_id);
            !st) {
            return st;
        }
        for (std::int64_t server_id : server_ids) {
            // OR IGNORE covers duplicates: 3, 7, 3 leaves two rows under the table's primary key.
            // It does not cover foreign keys, so the id of a deleted server fails here and the old
            // list is kept.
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
