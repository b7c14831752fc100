// The local pane's directory listing.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "files/file_entry.h"

namespace tc {

// The entries of the folder `path` in listing order. Names beginning with "." are left out, a
// link is described by its target (a link to a folder is a directory) and marked is_link, and an
// entry whose details cannot be read is skipped. Fails with the system's text when the folder
// cannot be opened.
Result<std::vector<FileEntry>> local_list(std::string path);

}  // namespace tc
