#include "host/bridge.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

#include "host/bridge_texts.h"
#include "host/main_loop.h"

namespace tc {
namespace {

struct Depth : std::exception {};

// Parses a request, refusing nesting deeper than the bridge ever needs before it can exhaust
// the stack.
std::optional<json> parse_request(std::string_view frame) {
    try {
        return json::parse(frame, [](int depth, json::parse_event_t, json&) {
            if (depth > Bridge::kMaxDepth) throw Depth{};
            return true;
        });
    } catch (...) {
        return std::nullopt;
    }
}

// Runs a bound call, turning anything it throws into an error reply. The call answers once:
// whatever comes after its first answer is dropped.
void run_guarded(const std::string& name, const BoundCall& call, const Completion& done) noexcept {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const Completion once = [answered, done](Result<json> outcome) {
        if (!answered->exchange(true)) done(std::move(outcome));
    };
    try {
        call(once);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidecrest: command %s threw: %s\n", name.c_str(), e.what());
        once(fail(bridge_texts::internal_error(name)));
    } catch (...) {
        std::fprintf(stderr, "tidecrest: command %s threw\n", name.c_str());
        once(fail(bridge_texts::internal_error(name)));
    }
}

// Sends the reply frame of request `id` on the main loop: at once when the answer comes on it,
// else posted there from the thread that has the answer. Made on the main loop.
Completion reply_on_main(const Bridge::Reply& reply, const json& id) {
    return [reply, id, main = std::this_thread::get_id()](Result<json> outcome) {
        auto frame = reply_frame(id, outcome);
        if (std::this_thread::get_id() == main) {
            reply(std::move(frame));
            return;
        }
        post_to_main([reply, frame = std::move(frame)]() mutable { reply(std::move(frame)); });
    };
}

}  // namespace

std::string reply_frame(const json& id, const Result<json>& outcome) {
    json frame = json::object();
    frame["id"] = id;
    if (outcome) {
        frame["ok"] = *outcome;
    } else if (outcome.error().reason) {
        frame["err"] = *outcome.error().reason;
    } else {
        frame["err"] = nullptr;
    }
    return to_text(frame);
}

Bridge::Bridge(const std::vector<Command>& table, ManagedState& state, Executor& executor)
    : state_(state), executor_(executor) {
    for (const auto& c : table) {
        if (!commands_.emplace(c.name, &c).second) {
            throw std::logic_error(bridge_texts::duplicate_command(c.name));
        }
    }
}

const Command* Bridge::find(const std::string& name, Called called) const {
    auto it = commands_.find(name);
    if (it == commands_.end() || it->second->called != called) return nullptr;
    return it->second;
}

void Bridge::handle(std::string_view frame, PageId page, const Reply& reply) {
    if (frame.size() > kMaxRequestBytes) {
        reply(reply_frame(nullptr, fail(bridge_texts::too_large())));
        return;
    }
    auto request = parse_request(frame);
    if (!request) {
        reply(reply_frame(nullptr, fail(bridge_texts::not_json())));
        return;
    }
    if (!request->is_object()) {
        reply(reply_frame(nullptr, fail(bridge_texts::not_object())));
        return;
    }
    auto id_it = request->find("id");
    if (id_it == request->end() || !id_it->is_number_integer()) {
        reply(reply_frame(nullptr, fail(bridge_texts::no_id())));
        return;
    }
    const json id = *id_it;
    static const json no_args = json::object();
    const json* args = &no_args;
    if (auto a = request->find("args"); a != request->end() && !a->is_null()) {
        if (!a->is_object()) {
            reply(reply_frame(id, fail(bridge_texts::args_not_object())));
            return;
        }
        args = &*a;
    }

    // The form of the request decides which entries of the table it may reach.
    const bool shell = request->contains("shell");
    auto name_it = request->find(shell ? "shell" : "invoke");
    if (name_it == request->end() || !name_it->is_string()) {
        reply(reply_frame(
            id, fail(shell ? bridge_texts::unknown_shell_request() : bridge_texts::no_command())));
        return;
    }
    const auto& name = name_it->get_ref<const std::string&>();
    const Command* found = find(name, shell ? Called::shell : Called::invoke);
    if (!found) {
        reply(reply_frame(id, fail(shell ? bridge_texts::unknown_shell_request(name)
                                         : bridge_texts::unknown_command(name))));
        return;
    }
    const Command& cmd = *found;

    Result<BoundCall> bound = fail(bridge_texts::internal_error(cmd.name));
    try {
        bound = cmd.bind(*args, state_, page);
    } catch (...) {
        // Decoding failures are refusals already; reaching here means a decoder bug.
    }
    if (!bound) {
        reply(reply_frame(id, std::move(bound).error()));
        return;
    }

    Completion done = reply_on_main(reply, id);
    if (cmd.runs == Runs::ui) {
        run_guarded(cmd.name, *bound, done);
        return;
    }
    const bool queued = executor_.submit([call = std::move(*bound), done = std::move(done),
                                          name = cmd.name] { run_guarded(name, call, done); });
    if (!queued) reply(reply_frame(id, fail(bridge_texts::busy(cmd.name))));
}

}  // namespace tc
