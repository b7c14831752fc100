// The user's downloads folder, where the page's plain downloads go.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace tc {

// The folder named in the user's XDG settings, else "Downloads" in the home folder, else none.
// Empty texts count as missing.
std::optional<std::string> downloads_folder(const char* xdg_download_dir, const char* home);

// The folder for this user as it stands now, if one can be named.
std::optional<std::string> current_downloads_folder();

// The folder for this user as UTF-8 text, or "unknown path".
Result<std::string> local_downloads_dir();

}  // namespace tc
