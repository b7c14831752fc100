#include "desktop/opener.h"

#include <gio/gio.h>

#include <memory>

namespace tc {
namespace {
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GFree {
    void operator()(char* p) const { g_free(p); }
};
}  // namespace

Status open_with_default_app(const std::string& path_or_uri) {
    std::unique_ptr<char, GFree> scheme(g_uri_parse_scheme(path_or_uri.c_str()));
    std::string uri = path_or_uri;
    if (!scheme) {
        GError* raw = nullptr;
        std::unique_ptr<char, GFree> file_uri(g_filename_to_uri(path_or_uri.c_str(), nullptr, &raw));
        std::unique_ptr<GError, GErrorFree> err(raw);
        if (!file_uri) return fail(err ? err->message : "invalid path");
        uri = file_uri.get();
    }
    GError* raw = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
    std::unique_ptr<GError, GErrorFree> err(raw);
    if (!ok) return fail(err ? err->message : "no application to open it");
    return {};
}

}  // namespace tc
