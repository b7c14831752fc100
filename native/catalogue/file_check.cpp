/*
 * Tells whether a catalogue file exists and can be written, and has SQLite verify its contents
 * over a read-only connection.
 */
#include "catalogue/file_check.h"

#include <unistd.h>

#include <cerrno>

#include "catalogue/sqlite.h"
#include "catalogue/texts.h"

namespace tc {

FileAccess catalogue_access(const std::filesystem::path& file) {
    // Only ENOENT counts as missing: when access fails otherwise, as in a folder that may not be
    // searched, the write test decides.
    if (::access(file.c_str(), F_OK) != 0 && errno == ENOENT) return FileAccess::missing;
    const bool writable =
        ::access(file.c_str(), W_OK) == 0 && ::access(file.parent_path().c_str(), W_OK) == 0;
    return writable ? FileAccess::writable : FileAccess::read_only;
}

Status check_catalogue_file(const std::filesystem::path& file) {
    auto db = open_catalogue(file, CatalogueMode::read_only);
    if (!db) return std::move(db).error();
    auto stmt = db->prepare("PRAGMA integrity_check(1)");
    if (!stmt) return std::move(stmt).error();
    auto has_row = stmt->step();
    if (!has_row) return std::move(has_row).error();
    // No row or a NULL becomes "", which differs from "ok" and so counts as damage.
    const std::string verdict = *has_row ? stmt->row().opt_text(0).value_or("") : "";
    if (verdict != "ok") return fail(texts::catalogue_damaged(verdict));
    return {};
}

}  // namespace tc
