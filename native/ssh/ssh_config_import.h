// The hosts of the user's OpenSSH client configuration, offered to the page for import into the
// catalogue.
#pragma once

#include "common/json.h"
#include "common/result.h"

namespace tc {

// Reads ~/.ssh/config (the home folder as the process has it) and the files it includes.
// {"file", "entries", "problems"}: the file read; per host {"name", "host", "port", "user",
// "key_path", "jump" ({"host", "port", "user", "key_path"} or null), "left_out" (keywords),
// "refused" (text or null)}; and the texts of what could not be read. A missing file gives no
// entries; one that cannot be read fails with its text.
Result<json> ssh_config_entries();

}  // namespace tc
