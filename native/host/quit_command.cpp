/*
 * Asks the platform to quit, then reports success in every case.
 */
#include "host/quit_command.h"

#include "host/app.h"

namespace tc {

Status app_quit(App& app) {
    app.platform.quit();
    return {};
}

}  // namespace tc
