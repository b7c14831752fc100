/*
 * Finds the current downloads folder and passes it to the default-application opener, whose status
 * becomes the answer.
 */
#include "desktop/downloads.h"

#include "desktop/opener.h"
#include "files/downloads_folder.h"
#include "files/file_texts.h"

namespace tc {

Status open_downloads_dir() {
    auto dir = current_downloads_folder();
    if (!dir) return fail(file_texts::unknown_path);
    return open_with_default_app(*dir);
}

}  // namespace tc
