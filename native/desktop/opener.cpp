/*
 * Gives an address with a scheme to GIO as it stands and turns anything else into a file URI
 * first, since the launcher takes only URIs.
 */
#include "desktop/opener.h"

#include <gio/gio.h>

#include "common/gobject_ptr.h"

namespace tc {

Status open_with_default_app(const std::string& path_or_uri) {
    GCharPtr scheme(g_uri_parse_scheme(path_or_uri.c_str()));
    std::string uri = path_or_uri;
    if (!scheme) {
        GError* raw = nullptr;
        // GLib refuses a path that is not absolute, so "a.pdf" fails here with its message and
        // nothing is launched.
        GCharPtr file_uri(g_filename_to_uri(path_or_uri.c_str(), nullptr, &raw));
        GErrorPtr err(raw);
        if (!file_uri) return fail(err ? err->message : "invalid path");
        uri = file_uri.get();
    }
    GError* raw = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
    GErrorPtr err(raw);
    if (!ok) return fail(err ? err->message : "no application to open it");
    return {};
}

}  // namespace tc
