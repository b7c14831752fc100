// The user's downloads folder.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace tc {

// The folder named in the user's XDG settings, else "Downloads" in the home folder, else none.
// Empty texts count as missing.
std::optional<std::string> downloads_folder(const char* xdg_download_dir, const char* home);

// The folder for this user, or "unknown path".
Result<std::string> local_downloads_dir();
// Opens it in the file manager; "unknown path" when there is none.
Status open_downloads_dir();

}  // namespace tc
