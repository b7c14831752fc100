// A look at the catalogue file before it is used, that writes nothing into it: a file SQLite
// cannot read, or one that fails its integrity check, must stay exactly as it was found, so that
// it can still be saved by hand.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace tc {

enum class FileAccess { missing, writable, read_only };

// Read-only when the file, or the folder its journal files go into, cannot be written.
FileAccess catalogue_access(const std::filesystem::path& file);

// Opens an existing file read-only and runs SQLite's integrity check; the first problem found is
// the error.
Status check_catalogue_file(const std::filesystem::path& file);

}  // namespace tc
