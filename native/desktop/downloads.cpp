#include "desktop/downloads.h"

#include <glib.h>

#include <cstdlib>

#include "common/utf8.h"
#include "desktop/opener.h"
#include "desktop/texts.h"

namespace tc {

std::optional<std::string> downloads_folder(const char* xdg_download_dir, const char* home) {
    if (xdg_download_dir && *xdg_download_dir) return std::string(xdg_download_dir);
    if (home && *home) {
        std::string dir = home;
        if (dir.back() != '/') dir += '/';
        return dir + "Downloads";
    }
    return std::nullopt;
}

namespace {
std::optional<std::string> current_downloads_folder() {
    return downloads_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), std::getenv("HOME"));
}
}  // namespace

Result<std::string> local_downloads_dir() {
    auto dir = current_downloads_folder();
    if (!dir) return fail(desktop_texts::unknown_path);
    return lossy_utf8(*dir);
}

Status open_downloads_dir() {
    auto dir = current_downloads_folder();
    if (!dir) return fail(desktop_texts::unknown_path);
    return open_with_default_app(*dir);
}

}  // namespace tc
