// Terminal sessions in tests: a ConnState wired to a recording sink, and shell commands run in a
// session with their output picked out of the terminal's text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "native/ssh_test_support.h"
#include "terminal/conn_state.h"

namespace tc::test {

// The program file, which the SSH clients of the sessions start as their password helper.
inline const char* program() { return TC_PROGRAM; }

inline ConnectionSettings local_settings() {
    ConnectionSettings s;
    s.host = "localhost";
    s.port = 22;
    s.user = "nobody";
    s.auth_type = "password";
    return s;
}

// Runs `command` in the shell of session `id` and gives what it printed (with the terminal's
// "\r\n" line ends). The markers around it are printed in two halves, so the terminal's echo of
// the typed line never contains them whole.
inline std::optional<std::string> run_in_session(ConnState& conn, const RecordingSink& sink,
                                                 std::int64_t id, const std::string& command) {
    static int serial = 0;
    const std::string n = std::to_string(++serial);
    const std::string line =
        "printf '%s%s\\n' BEG N" + n + "; " + command + "; printf '%s%s\\n' EN D" + n + "\n";
    if (!conn.write(test::key(id), line).ok()) return std::nullopt;
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!sink.wait_for_text(id, "BEGN" + n + "\r\n", 0, &begin)) return std::nullopt;
    if (!sink.wait_for_text(id, "END" + n + "\r\n", begin, &end)) return std::nullopt;
    const std::string text = sink.text(id);
    return text.substr(begin, end - begin - ("END" + n + "\r\n").size());
}

}  // namespace tc::test
