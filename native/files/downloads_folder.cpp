/*
 * Picks the downloads folder from the desktop's settings or the home folder. The choice itself
 * takes its inputs as arguments, and current_downloads_folder() feeds it this user's values.
 */
#include "files/downloads_folder.h"

#include <glib.h>

#include "common/user_account.h"
#include "common/utf8.h"
#include "files/file_texts.h"

namespace tc {

std::optional<std::string> downloads_folder(const char* xdg_download_dir, const char* home) {
    if (xdg_download_dir && *xdg_download_dir) return std::string(xdg_download_dir);
    if (home && *home) {
        std::string dir = home;
        // "/home/a" and "/home/a/" both give "/home/a/Downloads".
        if (dir.back() != '/') dir += '/';
        return dir + "Downloads";
    }
    return std::nullopt;
}

std::optional<std::string> current_downloads_folder() {
    return downloads_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), home_env());
}

Result<std::string> local_downloads_dir() {
    auto dir = current_downloads_folder();
    if (!dir) return fail(file_texts::unknown_path);
    // Bytes that are not UTF-8 are replaced, so this text can differ from the real name;
    // current_downloads_folder() keeps the bytes as they are.
    return lossy_utf8(*dir);
}

}  // namespace tc
