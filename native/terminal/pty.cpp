#include "terminal/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/error_text.h"
#include "ssh/ssh_texts.h"
#include "common/user_account.h"
#include "terminal/spawn_parts.h"

extern char** environ;

namespace tc {
namespace {

std::vector<std::string> child_environment(const std::vector<std::string>& added) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).starts_with("TERM=")) continue;
        env.emplace_back(*e);
    }
    env.emplace_back("TERM=xterm-256color");
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

}  // namespace

Result<std::shared_ptr<PtyMaster>> PtyMaster::open(std::uint16_t cols, std::uint16_t rows) {
    UniqueFd fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd || grantpt(fd.get()) != 0 || unlockpt(fd.get()) != 0) {
        return fail(ssh_texts::pty_open_failed(errno));
    }
    char name[128];
    if (const int err = ptsname_r(fd.get(), name, sizeof name); err != 0) {
        return fail(ssh_texts::pty_open_failed(err));
    }
    const winsize size{rows, cols, 0, 0};
    if (ioctl(fd.get(), TIOCSWINSZ, &size) != 0 ||
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0) {
        return fail(ssh_texts::pty_open_failed(errno));
    }
    return std::make_shared<PtyMaster>(std::move(fd), name);
}

Status PtyMaster::resize(std::uint16_t cols, std::uint16_t rows) {
    const winsize size{rows, cols, 0, 0};
    if (ioctl(fd_.get(), TIOCSWINSZ, &size) != 0) return fail(ssh_texts::pty_resize_failed(errno));
    return {};
}

Result<std::size_t> PtyMaster::write_some(std::string_view bytes) {
    for (;;) {
        const ssize_t n = write(fd_.get(), bytes.data(), bytes.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return std::size_t{0};
        return fail(os_error_text(errno));
    }
}

bool PtyMaster::wait_writable(int stop_fd) {
    pollfd fds[2] = {{fd_.get(), POLLOUT, 0}, {stop_fd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return fds[1].revents == 0;
}

Result<std::shared_ptr<ChildProcess>> PtyMaster::spawn(const TerminalProgram& program) const {
    // Held open until the child has its own: the controlling side must never see the terminal
    // side closed before the child is on it.
    UniqueFd terminal(::open(terminal_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal) return fail(ssh_texts::program_start_failed(program.program, errno));

    const std::string home = home_folder();
    FileActions actions;
    // Opened by the new session's leader without O_NOCTTY, the terminal becomes its
    // controlling terminal.
    posix_spawn_file_actions_addopen(&actions.a, 0, terminal_path_.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions.a, 0, 1);
    posix_spawn_file_actions_adddup2(&actions.a, 0, 2);
    // Descriptors a library opened without O_CLOEXEC must not reach the shell.
    posix_spawn_file_actions_addclosefrom_np(&actions.a, 3);
    // A home folder that is not there would fail the start as if the program were missing.
    if (access(home.c_str(), X_OK) == 0) {
        posix_spawn_file_actions_addchdir_np(&actions.a, home.c_str());
    }

    SpawnAttributes attributes;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes.a, &all);
    posix_spawnattr_setsigmask(&attributes.a, &none);
    posix_spawnattr_setflags(&attributes.a,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_texts{program.program};
    argv_texts.insert(argv_texts.end(), program.args.begin(), program.args.end());
    std::vector<std::string> env_texts = child_environment(program.env);
    auto argv = c_strings(argv_texts);
    auto envp = c_strings(env_texts);

    pid_t pid = -1;
    const int err = posix_spawnp(&pid, program.program.c_str(), &actions.a, &attributes.a,
                                 argv.data(), envp.data());
    if (err != 0) return fail(ssh_texts::program_start_failed(program.program, err));
    return std::make_shared<ChildProcess>(pid);
}

}  // namespace tc
