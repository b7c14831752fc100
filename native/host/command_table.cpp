// The command table: name, where it runs, the handler, and the argument keys in parameter order.
// A handler's managed-state parameters are supplied by the host and have no key.
#include "host/command_table.h"

#include "desktop/app_info.h"

namespace tc {

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        // Catalogue

        // Terminal sessions

        // SFTP

        // Local files

        // Application information
        make_command<&app_build_version>("app_build_version", Runs::ui),
        make_command<&app_build_date>("app_build_date", Runs::ui),

        // Window
    };
    return table;
}

}  // namespace tc
