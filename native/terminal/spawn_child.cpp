/*
 * Starts a program with posix_spawnp, from the caller's descriptor actions plus the signal
 * settings, argument list and environment built here. The string vectors own the text that the
 * pointer arrays refer to, so they have to live until the spawn call returns. The new process id
 * then goes to a ChildProcess.
 */
#include "terminal/spawn_child.h"
#include "terminal/terminal_texts.h"

#include <signal.h>

#include <string_view>

extern char** environ;

namespace tc {
namespace {

// Copying is ruled out because two owners would destroy the same attributes twice.
struct SpawnAttributes {
    posix_spawnattr_t a;
    SpawnAttributes() { posix_spawnattr_init(&a); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&a); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// A program sees the first entry of a name: an inherited SSH_ASKPASS, say, would otherwise win
// over ours.
std::vector<std::string> environment_with(const std::vector<std::string>& added) {
    const auto replaced = [&](std::string_view entry) {
        for (const auto& a : added) {
            // The "=" is part of the comparison: "TERM=xterm" drops an inherited "TERM=dumb" but
            // keeps "TERMINFO=/x". Every added entry needs its "=", since without one the prefix
            // is empty and matches all inherited entries.
            if (entry.starts_with(std::string_view(a).substr(0, a.find('=') + 1))) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (!replaced(*e)) env.emplace_back(*e);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    // Both argv and envp must end with a null pointer.
    out.push_back(nullptr);
    return out;
}

}  // namespace

Result<std::shared_ptr<ChildProcess>> spawn_child(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env,
                                                  FileActions& actions) {
    // Descriptors a library opened without O_CLOEXEC must not reach the child.
    posix_spawn_file_actions_addclosefrom_np(&actions.a, 3);
    SpawnAttributes attributes;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the signal mask would otherwise pass through exec to the child. Both
    // settings take effect only with their flags below.
    posix_spawnattr_setsigdefault(&attributes.a, &all);
    posix_spawnattr_setsigmask(&attributes.a, &none);
    posix_spawnattr_setflags(&attributes.a,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // By convention argv[0] is the program's name, so the caller's args start at argv[1].
    std::vector<std::string> argv_texts{program};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = environment_with(env);
    auto argv = c_strings(argv_texts);
    auto envp = c_strings(env_texts);
    pid_t pid = -1;
    const int err =
        posix_spawnp(&pid, program.c_str(), &actions.a, &attributes.a, argv.data(), envp.data());
    // posix_spawnp returns the error number itself, and pid is meaningful only when that is 0.
    if (err != 0) return fail(terminal_texts::program_start_failed(program, err));
    return std::make_shared<ChildProcess>(pid);
}

}  // namespace tc
