// Start-up steps shared by both shells.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"

namespace tc {

class DbState;

struct Options {
    bool serve = false;      // browser mode instead of the desktop window
    std::uint16_t port = 0;  // browser mode: 0 = any free port
    std::string token;       // browser mode: empty = a fresh random token
};

// `tidecrest [--serve [--port N] [--token T]]`
Result<Options> parse_command_line(int argc, char** argv);

// The per-user data folder: the XDG data folder plus the application id.
std::filesystem::path data_dir();

// The set-up step: creates the data folder with its parents, opens "servers.db" in it, brings
// the catalogue up to date. Any failure is fatal to start-up.
Result<std::unique_ptr<DbState>> open_catalogue_state(const std::filesystem::path& dir);

}  // namespace tc
