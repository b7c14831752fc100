// The real program with one extra command, `bench_emit_events`, which emits `count` events of
// `bytes` characters each from a thread of its own, as terminal output would arrive.
#include <string>
#include <thread>

#include "host/app.h"
#include "host/application.h"
#include "host/command_table.h"
#include "host/event_bus.h"

namespace tc {
namespace {

Status bench_emit_events(App& app, std::int64_t count, std::int64_t bytes) {
    std::thread([&events = app.events, count, bytes] {
        const std::string text(static_cast<size_t>(bytes), 'x');
        for (std::int64_t i = 0; i < count; ++i) {
            events.emit("bench-event", json{{"seq", i}, {"data", text}});
        }
    }).detach();
    return {};
}

std::vector<Command> bench_table() {
    std::vector<Command> table = command_table();
    table.push_back(make_command<&bench_emit_events>("bench_emit_events", Runs::ui, "count", "bytes"));
    return table;
}

}  // namespace
}  // namespace tc

int main(int argc, char** argv) {
    static const auto table = tc::bench_table();
    return tc::run_application(table, argc, argv);
}
