// Opening the user's downloads folder.
#pragma once

#include "common/result.h"

namespace tc {

// Opens it in the file manager; "unknown path" when there is none.
Status open_downloads_dir();

}  // namespace tc
