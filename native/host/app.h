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

    // Main loop only. Translucent: the window and the web view draw no background of their own,
    // so the desktop shows through wherever the page is clear. Opaque: both are #0e0e12. Without
    // a window there is nothing to change.
    virtual void set_window_look(bool translucent) = 0;

    // Main loop only. Ends the program as closing the window would.
    virtual void quit() = 0;
};

struct App {
    EventBus& events;
    Platform& platform;
    std::filesystem::path data_dir;  // per-user data folder, holds "servers.db"
};

}  // namespace tc
