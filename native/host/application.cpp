#include "host/application.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "catalogue/db_state.h"
#include "host/bridge.h"
#include "host/catalogue_slot.h"
#include "host/event_bus.h"
#include "host/executor.h"
#include "host/forward_event_bus.h"
#include "host/managed_state.h"
#include "host/shell.h"
#include "host/startup.h"
#include "host/terminal_event_bus.h"
#include "host/window_look.h"
#include "sftp/sftp_state.h"
#include "sftp/transfer_cancels.h"
#include "terminal/conn_state.h"

namespace tc {
namespace {
// The SSH clients start this file again as their password helper.
std::string this_program() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

int fatal(const std::string& text, int code) {
    std::fprintf(stderr, "tidecrest: %s\n", text.c_str());
    return code;
}
}  // namespace

int run_application(const std::vector<Command>& table, int argc, char** argv) {
    auto options = parse_command_line(argc, argv);
    if (!options) return fatal(options.error().message(), 2);

    auto shell = options->serve ? make_browser_shell(*options) : make_desktop_shell();
    if (!shell) return fatal(shell.error().message(), 1);

    EventBus events;
    Executor executor(4, 4096, 64);
    ManagedState state;
    App app{events, **shell, data_dir()};
    state.put(app);
    SessionLogs logs(app.data_dir / "logs");
    state.put(logs);
    ConnState conn(std::make_shared<TerminalEventBus>(events, logs), this_program());
    state.put(conn);
    ForwardRunner forwards(std::make_shared<ForwardEventBus>(events), this_program());
    state.put(forwards);
    SftpState sftp([&events](PageId page, std::string_view name,
                             const json& payload) { events.emit_to(page, name, payload); },
                   this_program());
    state.put(sftp);
    TransferCancels cancels;
    state.put(cancels);
    // The shell's facilities join the program's commands in one table.
    std::vector<Command> commands = table;
    for (auto& facility : (*shell)->commands()) commands.push_back(std::move(facility));
    Bridge bridge(commands, state, executor);
    (*shell)->attach(bridge, events, state, [&conn, &sftp, &logs, &forwards](PageId page) {
        conn.end_page(page);
        forwards.end_page(page);
        logs.end_page(page);
        sftp.end_page(page);
    });

    // Until a catalogue is open (a damaged file waits for the user) the window keeps the
    // translucent look of a first start.
    BlurEnabled blur(true);
    state.put(blur);
    CatalogueSlot catalogue(app.data_dir, [&](DbState& db) {
        // The stored window look is read before the catalogue goes to the commands, and applied
        // before the page can ask for anything of it.
        const bool blur_wanted = stored_blur_wanted(db);
        state.put(db);
        blur.set(blur_wanted);
        app.platform.set_window_look(blur_wanted);
    });
    if (auto opened = catalogue.open(); !opened)
        return fatal("cannot start: " + opened.error().message(), 1);
    if (catalogue.health() == CatalogueHealth::broken) {
        std::fprintf(stderr, "tidecrest: %s\n",
                     catalogue.condition()["detail"].get<std::string>().c_str());
    }
    state.put(catalogue);

    if (auto started = (*shell)->start(); !started) return fatal(started.error().message(), 1);
    const int code = (*shell)->run();
    // Terminal readers, SFTP workers and async tasks are detached and may still be using the
    // state above: end the process here instead of destroying it under them.
    std::fflush(nullptr);
    conn.remove_askpass_files();
    // The forwards' clients run in sessions of their own: nothing else would end them.
    forwards.stop_all();
    std::_Exit(code);
}

}  // namespace tc
