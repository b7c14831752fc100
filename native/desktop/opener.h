// Opening a path or an address with the user's default application, through GIO (no shell).
#pragma once

#include <string>

#include "common/result.h"

namespace tc {

// A local path (absolute) or an address with a scheme ("https://…", "file://…").
Status open_with_default_app(const std::string& path_or_uri);

}  // namespace tc
