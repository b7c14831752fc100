#include "forwards/forward_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "ssh/ssh_texts.h"

extern char** environ;

namespace tc {
namespace {

struct FileActions {
    posix_spawn_file_actions_t a;
    FileActions() { posix_spawn_file_actions_init(&a); }
    ~FileActions() { posix_spawn_file_actions_destroy(&a); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
    posix_spawnattr_t a;
    SpawnAttributes() { posix_spawnattr_init(&a); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&a); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

Result<ForwardProcess> spawn_forward_client(const std::vector<std::string>& args,
                                            const std::vector<std::string>& env) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return fail(ssh_texts::program_start_failed("ssh", errno));
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    if (fcntl(read_end.get(), F_SETFL, O_NONBLOCK) != 0) {
        return fail(ssh_texts::program_start_failed("ssh", errno));
    }

    FileActions actions;
    posix_spawn_file_actions_addopen(&actions.a, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.a, write_end.get(), 1);
    posix_spawn_file_actions_adddup2(&actions.a, write_end.get(), 2);
    posix_spawn_file_actions_addclosefrom_np(&actions.a, 3);

    SpawnAttributes attributes;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes.a, &all);
    posix_spawnattr_setsigmask(&attributes.a, &none);
    posix_spawnattr_setflags(&attributes.a,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_texts{"ssh"};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts;
    // The environment's first entry of a name is the one a program sees: ours replace any.
    const auto replaced = [&](std::string_view entry) {
        for (const auto& added : env) {
            const auto name = added.substr(0, added.find('=') + 1);
            if (entry.starts_with(name)) return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        if (!replaced(*e)) env_texts.emplace_back(*e);
    }
    env_texts.insert(env_texts.end(), env.begin(), env.end());
    auto argv = pointers(argv_texts);
    auto envp = pointers(env_texts);

    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "ssh", &actions.a, &attributes.a, argv.data(), envp.data());
    if (err != 0) return fail(ssh_texts::program_start_failed("ssh", err));
    return ForwardProcess{std::make_shared<ChildProcess>(pid), std::move(read_end)};
}

}  // namespace tc
