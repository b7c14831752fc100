// The shell that shows the page: the desktop window, or browser mode over HTTP and a WebSocket.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/result.h"
#include "host/app.h"
#include "host/bridge.h"
#include "host/command.h"
#include "host/event_bus.h"
#include "host/managed_state.h"
#include "host/startup.h"

namespace tc {

class Shell : public Platform {
  public:
    // Ends what a page opened (terminals, SFTP connections) once the page is gone for good.
    using PageGone = std::function<void(PageId page)>;

    // The facilities this shell serves, for the command table: the page asks for them by
    // shell request ({"shell": name}).
    virtual std::vector<Command> commands() const = 0;
    // Connects the page's requests to the bridge and the event bus to the page. The shell puts
    // what its facilities need into `state`, and its own handlers consult it (the focus handler
    // reads the window-look flag).
    virtual void attach(Bridge& bridge, EventBus& events, ManagedState& state,
                        PageGone page_gone) = 0;
    // Shows the window or starts listening. The page's requests are served from here on.
    virtual Status start() = 0;
    // Runs the main loop until the window closes or the process is told to stop.
    virtual int run() = 0;
};

// Fails when there is no display to open the window on.
Result<std::unique_ptr<Shell>> make_desktop_shell();
Result<std::unique_ptr<Shell>> make_browser_shell(const Options& options);

}  // namespace tc
