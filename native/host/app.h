// The application handle: what a command may reach besides its arguments and managed state.
#pragma once

#include <filesystem>

namespace tc {

class EventBus;

// Facilities of the shell that shows the page (desktop window or browser mode). Browser mode
// answers the window-only ones as best a browser allows.
class Platform {
public:
    virtual ~Platform() = default;
};

struct App {
    EventBus& events;
    Platform& platform;
    std::filesystem::path data_dir;  // per-user data folder, holds "servers.db"
};

}  // namespace tc
