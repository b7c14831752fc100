/*
 * Opens the catalogue, remembers how that went, and can replace a broken file with a new one. Both
 * open() and start_fresh() hand a successful result to take(), which keeps the database and passes
 * it to the callback given at construction. A failed opening leaves the slot broken with the
 * reason in its detail, and start_fresh() works from that state alone.
 */
#include "host/catalogue_slot.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <ctime>

#include "common/error_text.h"
#include "host/app.h"

namespace tc {

namespace {

// "servers.db.broken-20261216-183005": when it happened, in the user's own time.
std::string broken_name(const std::filesystem::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The stamp takes 15 characters and the terminator, well within 32.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return file.filename().string() + ".broken-" + stamp;
}

// Renames without ever replacing a file already there: 0, or the errno.
int rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks and renames in one step, so a file appearing in between cannot be
    // overwritten, as it could after a separate existence test.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                            : errno;
}

Error not_moved(const std::filesystem::path& file, int errnum) {
    return fail(with_detail("cannot move " + file.string() + " aside", os_error_text(errnum)));
}

// Moves the file aside under a name no file has yet, and its journal files with it under the
// names SQLite looks for beside that name, so the three stay one database.
Result<std::filesystem::path> move_aside(const std::filesystem::path& file) {
    const std::string base = broken_name(file);
    // The first try uses the plain name, the later ones end in "-2" up to "-99". Only EEXIST leads
    // to another try; any other error ends the move.
    for (int n = 1; n < 100; ++n) {
        const auto target = file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        const int errnum = rename_new(file, target);
        if (errnum == EEXIST) continue;
        if (errnum != 0) return not_moved(file, errnum);
        // The suffix goes after the whole name, so "servers.db-wal" follows its database. There
        // may be no journals at all, hence the ignored result.
        for (const char* suffix : {"-wal", "-shm"}) {
            auto journal = file;
            journal += suffix;
            auto journal_target = target;
            journal_target += suffix;
            (void)rename_new(journal, journal_target);
        }
        return target;
    }
    return not_moved(file, EEXIST);
}

}  // namespace

CatalogueSlot::CatalogueSlot(std::filesystem::path data_dir, Opened opened)
    : dir_(std::move(data_dir)), file_(dir_ / "servers.db"), opened_(std::move(opened)) {}

Status CatalogueSlot::open() {
    if (auto st = prepare_data_folder(dir_); !st) return st;
    auto opened = open_catalogue_file(dir_);
    if (!opened) {
        health_ = CatalogueHealth::broken;
        detail_ = opened.error().message();
        return {};
    }
    take(std::move(*opened));
    return {};
}

void CatalogueSlot::take(OpenedCatalogue opened) {
    health_ = opened.read_only ? CatalogueHealth::read_only : CatalogueHealth::ok;
    detail_.clear();
    // The slot must own the database before the callback runs, since the callback passes on a
    // reference that stays in use.
    db_ = std::move(opened.db);
    opened_(*db_);
}

json CatalogueSlot::condition() const {
    // Indexed by the enum's value, so the names must keep the order of CatalogueHealth.
    static constexpr const char* names[] = {"ok", "read_only", "broken"};
    return json{{"status", names[static_cast<int>(health_)]},
                {"path", file_.string()},
                {"detail", detail_.empty() ? json(nullptr) : json(detail_)}};
}

Result<json> CatalogueSlot::start_fresh() {
    if (health_ != CatalogueHealth::broken) return fail("the catalogue is not damaged");
    std::error_code ec;
    std::optional<std::filesystem::path> moved_to;
    // symlink_status looks at the link itself, so even a link pointing nowhere counts as present
    // and is moved. With nothing there, moved_to stays empty and is answered as null.
    if (std::filesystem::exists(std::filesystem::symlink_status(file_, ec))) {
        auto moved = move_aside(file_);
        if (!moved) return std::move(moved).error();
        moved_to = std::move(*moved);
    }
    auto opened = open_catalogue_file(dir_);
    // The slot stays broken here, with the newer reason, so the page may ask again.
    if (!opened) {
        detail_ = opened.error().message();
        return std::move(opened).error();
    }
    take(std::move(*opened));
    json answer = condition();
    answer["moved_to"] = moved_to ? json(moved_to->string()) : json(nullptr);
    return answer;
}

Result<json> catalogue_state(CatalogueSlot& slot) {
    return slot.condition();
}

Result<json> catalogue_start_fresh(CatalogueSlot& slot) {
    return slot.start_fresh();
}

Result<KeyRenewal> catalogue_new_key(App& app, DbState& db) {
    return renew_credential_key(db, app.data_dir);
}

}  // namespace tc
