#include "host/startup.h"

#include <glib.h>

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

#include "catalogue/db_state.h"
#include "catalogue/schema.h"
#include "catalogue/sqlite.h"
#include "common/error_text.h"
#include "desktop/build_facts.h"

namespace tc {

Result<Options> parse_command_line(int argc, char** argv) {
    Options o;
    const std::string usage = "usage: tidecrest [--serve [--port N] [--token T]]";
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--serve") {
            o.serve = true;
        } else if (a == "--port" && has_value) {
            std::string_view v = argv[++i];
            unsigned port = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
            if (ec != std::errc() || end != v.data() + v.size() || port > 65535) {
                return fail("--port needs a number from 0 to 65535\n" + usage);
            }
            o.port = static_cast<std::uint16_t>(port);
        } else if (a == "--token" && has_value) {
            o.token = argv[++i];
            if (o.token.empty()) return fail("--token needs a non-empty value\n" + usage);
        } else {
            return fail("unknown argument: " + std::string(a) + "\n" + usage);
        }
    }
    if (!o.serve && (o.port != 0 || !o.token.empty())) {
        return fail("--port and --token apply to --serve only\n" + usage);
    }
    return o;
}

std::filesystem::path data_dir() {
    return std::filesystem::path(g_get_user_data_dir()) / build_facts::app_id;
}

Result<std::unique_ptr<DbState>> open_catalogue_state(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return fail(with_detail("cannot create the data folder " + dir.string(), os_error_text(ec.value())));

    const auto file = dir / "servers.db";
    auto db = open_catalogue(file);
    if (!db) return fail(with_detail("cannot open " + file.string(), db.error().message()));
    if (auto st = init_db(*db); !st) {
        return fail(with_detail("cannot prepare the catalogue " + file.string(), st.error().message()));
    }
    return std::make_unique<DbState>(std::move(*db), dir);
}

}  // namespace tc
