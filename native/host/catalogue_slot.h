// How the catalogue came up at start, and the way on when it could not. A file that SQLite cannot
// read or that fails its integrity check does not stop the program: the window opens, the page
// asks how the catalogue stands, shows what happened, and may start a new catalogue in its place
// once the damaged file is moved aside. A file that cannot be written opens read-only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "catalogue/db_state.h"
#include "catalogue/key_commands.h"
#include "common/json.h"
#include "common/result.h"
#include "host/startup.h"

namespace tc {

struct App;

enum class CatalogueHealth { ok, read_only, broken };

class CatalogueSlot {
  public:
    // Called on the main loop with the catalogue once it is open, at start or after a new start;
    // it hands the catalogue to the commands.
    using Opened = std::function<void(DbState&)>;

    CatalogueSlot(std::filesystem::path data_dir, Opened opened);

    // Only a data folder that cannot be made is an error; a catalogue file that cannot serve
    // leaves the slot broken.
    Status open();

    CatalogueHealth health() const { return health_; }
    // {status: "ok" | "read_only" | "broken", path, detail}: detail says what went wrong.
    json condition() const;

    // Broken only: moves the damaged file (and its journal files) aside as
    // "servers.db.broken-<date>" and starts an empty catalogue. Answers the new condition with
    // `moved_to`, the file's new path.
    Result<json> start_fresh();

  private:
    void take(OpenedCatalogue opened);

    std::filesystem::path dir_;
    std::filesystem::path file_;
    Opened opened_;
    CatalogueHealth health_ = CatalogueHealth::broken;
    std::string detail_;
    std::unique_ptr<DbState> db_;
};

// The page asks this before anything else of the catalogue.
Result<json> catalogue_state(CatalogueSlot& slot);
Result<json> catalogue_start_fresh(CatalogueSlot& slot);
// A new key for the passwords of the catalogue in the application's data folder.
Result<KeyRenewal> catalogue_new_key(App& app, DbState& db);

}  // namespace tc
