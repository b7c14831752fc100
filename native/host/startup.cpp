/*
 * Turns the command line into Options and gets the catalogue ready for use. parse_command_line
 * touches no catalogue; it settles the mode, the port and the token, and returns the first problem
 * as an error that ends with the usage text, or with the reason a token file could not be read.
 * The folder must exist before the database is opened, so prepare_data_folder comes before
 * open_catalogue_file, and open_catalogue_state runs them in that order. Both narrow permissions
 * through narrow_to_owner.
 */
#include "host/startup.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "catalogue/db_state.h"
#include "catalogue/file_check.h"
#include "catalogue/schema.h"
#include "catalogue/sqlite.h"
#include "common/error_text.h"
#include "common/text_parse.h"
#include "desktop/build_facts.h"

namespace tc {

namespace {

constexpr std::size_t kMinTokenChars = 16;

// A token kept in a file, so that it need not show in the process list: the first line.
Result<std::string> token_from_file(const char* path) {
    std::ifstream in(path);
    std::string line;
    // An empty file fails here. A blank first line reads as an empty token, which the length check
    // in parse_command_line then refuses.
    if (!in || !std::getline(in, line)) {
        return fail(
            with_detail(std::string("cannot read the token file ") + path, os_error_text(errno)));
    }
    return line;
}

// Takes from `path` every permission bit outside `allowed` when the user owns it; a path that is
// missing or someone else's is left alone.
void narrow_to_owner(const std::filesystem::path& path, mode_t allowed) {
    struct stat st {};
    // lstat looks at a link itself, so links are skipped; chmod would follow one and change its
    // target.
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid() || S_ISLNK(st.st_mode)) return;
    // Bits are only taken away: with 0700 allowed, 0755 becomes 0700 and 0500 stays. The mask also
    // drops the file type bits, hence 07777 in the comparison.
    const mode_t narrowed = st.st_mode & allowed;
    if (narrowed != (st.st_mode & 07777)) chmod(path.c_str(), narrowed);
}

}  // namespace

Result<Options> parse_command_line(int argc, char** argv) {
    Options o;
    const std::string usage =
        "usage: tidecrest [--serve [--port N] [--token T | --token-file F]]\n"
        "(the token may also come from the environment variable TIDECREST_TOKEN)";
    bool token_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // An option that needs a value but comes last matches no branch below and is reported as
        // an unknown argument.
        const bool has_value = i + 1 < argc;
        if (a == "--serve") {
            o.serve = true;
        } else if (a == "--port" && has_value) {
            const auto port = parse_decimal<unsigned>(argv[++i]);
            // Checked before the cast to 16 bits, where 65536 would turn into 0, the value for any
            // free port.
            if (!port || *port > 65535)
                return fail("--port needs a number from 0 to 65535\n" + usage);
            o.port = static_cast<std::uint16_t>(*port);
        } else if (a == "--token" && has_value) {
            o.token = argv[++i];
            token_given = true;
        } else if (a == "--token-file" && has_value) {
            auto token = token_from_file(argv[++i]);
            if (!token) return std::move(token).error();
            o.token = std::move(*token);
            token_given = true;
        } else {
            return fail("unknown argument: " + std::string(a) + "\n" + usage);
        }
    }
    if (!o.serve && (o.port != 0 || token_given)) {
        return fail("--port and --token apply to --serve only\n" + usage);
    }
    // The environment counts only in browser mode and when no token option was given; an empty
    // variable counts as unset.
    if (!token_given && o.serve) {
        if (const char* env = std::getenv("TIDECREST_TOKEN"); env && *env) {
            o.token = env;
            token_given = true;
        }
    }
    // An explicit empty token is refused here, while a token never given stays empty and passes.
    if (token_given && o.token.size() < kMinTokenChars) {
        return fail("the access token needs at least " + std::to_string(kMinTokenChars) +
                    " characters\n" + usage);
    }
    return o;
}

std::filesystem::path data_dir() {
    return std::filesystem::path(g_get_user_data_dir()) / build_facts::app_id;
}

Status prepare_data_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && !std::filesystem::is_directory(dir, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        return fail(with_detail("cannot create the data folder " + dir.string(),
                                os_error_text(ec.value())));
    // The catalogue holds logins: the folder and the database are the user's alone, whatever the
    // umask. SQLite gives its journal files the database file's permissions.
    narrow_to_owner(dir, 0700);
    return {};
}

Result<OpenedCatalogue> open_catalogue_file(const std::filesystem::path& dir) {
    const auto file = dir / "servers.db";
    const FileAccess access = catalogue_access(file);
    // An existing file is looked at read-only first: one that cannot serve is never written to.
    if (access != FileAccess::missing) {
        if (auto st = check_catalogue_file(file); !st) {
            return fail(with_detail("cannot open " + file.string(), st.error().message()));
        }
    }
    const bool read_only = access == FileAccess::read_only;
    auto db =
        open_catalogue(file, read_only ? CatalogueMode::read_only : CatalogueMode::read_write);
    if (!db) return fail(with_detail("cannot open " + file.string(), db.error().message()));
    // Returns before the permission changes and init_db, which would need to write.
    if (read_only) return OpenedCatalogue{std::make_unique<DbState>(std::move(*db), dir), true};

    // Done before init_db, so journal files created there take the narrowed mode; leftover ones
    // are narrowed here, and missing ones are skipped.
    for (const char* suffix : {"", "-wal", "-shm"})
        narrow_to_owner(dir / ("servers.db" + std::string(suffix)), 0600);
    if (auto st = init_db(*db); !st) {
        return fail(
            with_detail("cannot prepare the catalogue " + file.string(), st.error().message()));
    }
    return OpenedCatalogue{std::make_unique<DbState>(std::move(*db), dir), false};
}

Result<std::unique_ptr<DbState>> open_catalogue_state(const std::filesystem::path& dir) {
    if (auto st = prepare_data_folder(dir); !st) return std::move(st).error();
    auto opened = open_catalogue_file(dir);
    if (!opened) return std::move(opened).error();
    // The read_only flag is dropped here, so a caller who needs it must use open_catalogue_file.
    return std::move(opened->db);
}

}  // namespace tc
