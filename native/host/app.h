// The application handle: what a command may reach besides its arguments and managed state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/result.h"

namespace tc {

class EventBus;

// Facilities of the shell that shows the page (desktop window or browser mode). Browser mode
// answers the window-only ones as best a browser allows.
class Platform {
public:
    virtual ~Platform() = default;
    // Opens a local path or an address with the user's default application.
    virtual Status open_with_default_app(const std::string& path_or_uri) = 0;
};

struct AppPaths {
    std::filesystem::path data_dir;  // per-user data folder, holds "servers.db"
};

struct App {
    EventBus& events;
    Platform& platform;
    AppPaths paths;
};

}  // namespace tc
