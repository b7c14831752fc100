// The catalogue's tables: created on first start, brought up to the current layout on every start,
// and seeded with one local server whenever the catalogue holds none.
#pragma once

#include "catalogue/sqlite.h"
#include "common/result.h"

namespace tc {

// Fails with the database's text when the file cannot serve as the catalogue (for example when it
// is not an SQLite database); the upgrade steps themselves never fail it.
Status init_db(Db& db);

}  // namespace tc
