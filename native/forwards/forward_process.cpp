/*
 * Starts the SSH client with its output and errors in one pipe and gives back the child with the
 * pipe's read end. The write end is closed here on return, so the reader sees the end of the
 * output once the client's side has closed it.
 */
#include "forwards/forward_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "terminal/spawn_child.h"
#include "terminal/terminal_texts.h"

namespace tc {

Result<ForwardProcess> spawn_forward_client(const std::vector<std::string>& args,
                                            const std::vector<std::string>& env) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return fail(terminal_texts::program_start_failed("ssh", errno));
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    // Only the read end is made non-blocking; the client's writes still wait when the pipe is
    // full.
    if (fcntl(read_end.get(), F_SETFL, O_NONBLOCK) != 0) {
        return fail(terminal_texts::program_start_failed("ssh", errno));
    }

    FileActions actions;
    posix_spawn_file_actions_addopen(&actions.a, 0, "/dev/null", O_RDONLY, 0);
    // Both pipe ends close on exec, but the copies made by dup2 do not, so the client keeps just
    // descriptors 1 and 2.
    posix_spawn_file_actions_adddup2(&actions.a, write_end.get(), 1);
    posix_spawn_file_actions_adddup2(&actions.a, write_end.get(), 2);
    auto child = spawn_child("ssh", args, env, actions);
    if (!child) return std::move(child).error();
    return ForwardProcess{std::move(*child), std::move(read_end)};
}

}  // namespace tc
