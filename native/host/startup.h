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

// Creates the data folder with its parents, readable by the user alone. A failure is fatal to
// start-up.
Status prepare_data_folder(const std::filesystem::path& dir);

struct OpenedCatalogue {
    std::unique_ptr<DbState> db;
    bool read_only = false;  // the file or its folder cannot be written: no change is possible
};

// Opens "servers.db" in the data folder and brings it up to date, or opens it read-only when it
// cannot be written. Fails, leaving the file as it was, when it is not an SQLite database or
// fails its integrity check.
Result<OpenedCatalogue> open_catalogue_file(const std::filesystem::path& dir);

// Both steps at once, for a catalogue that must open (tests).
Result<std::unique_ptr<DbState>> open_catalogue_state(const std::filesystem::path& dir);

}  // namespace tc
