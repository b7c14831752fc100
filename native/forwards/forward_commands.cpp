/*
 * Carries the page's commands to the forward runner. Starting reads the forward from the catalogue
 * first; the others go straight to the runner.
 */
#include "forwards/forward_commands.h"

#include "forwards/forward_texts.h"

namespace tc {

Status forward_start(ForwardRunner& runner, DbState& db, SessionKey id,
                     ConnectionSettings settings) {
    auto forward = db_get_forward(db, id.id);
    if (!forward) return std::move(forward).error();
    // The lookup can fail in two ways: the catalogue could not be read, handled above, or it was
    // read and holds no such forward.
    if (!*forward) return fail(forward_texts::unknown_forward);
    return runner.start(id, **forward, settings);
}

Status forward_stop(ForwardRunner& runner, std::int64_t id) {
    runner.stop(id);
    return {};
}

Result<json> forward_states(ForwardRunner& runner) {
    json out = json::array();
    // states() returns a copy, so no lock is held while the array is built.
    for (const auto& [id, status] : runner.states()) {
        out.push_back(json{{"id", id}, {"state", status.state}, {"reason", status.reason}});
    }
    return out;
}

Status forward_answer_askpass(ForwardRunner& runner, std::int64_t id, std::uint64_t request,
                              std::optional<std::string> answer) {
    runner.answer_prompt(id, request, answer);
    return {};
}

}  // namespace tc
