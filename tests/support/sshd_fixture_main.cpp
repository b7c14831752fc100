// Starts the test sshd for tests outside this build (the page's end-to-end tests), prints how to
// reach it as one line of JSON, and keeps it until SIGTERM or SIGINT. See sshd_fixture.h.
#include <signal.h>

#include <cstdio>
#include <iostream>

#include "common/json.h"
#include "support/sshd_fixture.h"

int main() {
    using tc::test::SshdFixture;
    // Blocked before any thread exists, and taken with sigwait below, so the fixture is always
    // stopped and its folder removed.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    auto sshd = SshdFixture::start();
    if (!sshd) {
        std::fprintf(stderr, "sshd-fixture: %s\n", sshd.error().message().c_str());
        return 1;
    }
    const tc::json facts = {
        {"host", (*sshd)->host()},        {"port", (*sshd)->port()},
        {"user", (*sshd)->user()},        {"password", (*sshd)->password()},
        {"keyPath", (*sshd)->key_path()}, {"home", (*sshd)->home().string()},
        {"hostKey", (*sshd)->host_key()},
    };
    std::cout << tc::to_text(facts) << std::endl;
    int signal_number = 0;
    sigwait(&stop, &signal_number);
    return 0;
}
