#include "terminal/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/error_text.h"
#include "common/user_account.h"
#include "terminal/spawn_child.h"
#include "terminal/terminal_texts.h"

namespace tc {

Result<std::shared_ptr<PtyMaster>> PtyMaster::open(std::uint16_t cols, std::uint16_t rows) {
    UniqueFd fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd || grantpt(fd.get()) != 0 || unlockpt(fd.get()) != 0) {
        return fail(terminal_texts::pty_open_failed(errno));
    }
    char name[128];
    if (const int err = ptsname_r(fd.get(), name, sizeof name); err != 0) {
        return fail(terminal_texts::pty_open_failed(err));
    }
    const winsize size{rows, cols, 0, 0};
    if (ioctl(fd.get(), TIOCSWINSZ, &size) != 0 ||
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0) {
        return fail(terminal_texts::pty_open_failed(errno));
    }
    return std::make_shared<PtyMaster>(std::move(fd), name);
}

Status PtyMaster::resize(std::uint16_t cols, std::uint16_t rows) {
    const winsize size{rows, cols, 0, 0};
    if (ioctl(fd_.get(), TIOCSWINSZ, &size) != 0)
        return fail(terminal_texts::pty_resize_failed(errno));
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
    if (!terminal) return fail(terminal_texts::program_start_failed(program.program, errno));

    const std::string home = home_folder();
    FileActions actions;
    // Opened by the new session's leader without O_NOCTTY, the terminal becomes its
    // controlling terminal.
    posix_spawn_file_actions_addopen(&actions.a, 0, terminal_path_.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions.a, 0, 1);
    posix_spawn_file_actions_adddup2(&actions.a, 0, 2);
    // A home folder that is not there would fail the start as if the program were missing.
    if (access(home.c_str(), X_OK) == 0) {
        posix_spawn_file_actions_addchdir_np(&actions.a, home.c_str());
    }

    std::vector<std::string> env{"TERM=xterm-256color"};
    env.insert(env.end(), program.env.begin(), program.env.end());
    return spawn_child(program.program, program.args, env, actions);
}

}  // namespace tc
