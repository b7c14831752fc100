// The terminal commands of the page. Argument keys in the command table, in parameter order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "terminal/conn_state.h"

namespace tc {

// Starts the session and returns null once the child runs; a connection or login failure is
// not an error of the command (the client prints it into the terminal, and the session ends).
Status connect_server(ConnState& conn, SessionKey id, ConnectionSettings settings,
                      std::uint16_t cols, std::uint16_t rows);

// Types `data` (its UTF-8 bytes) into the terminal, without waiting for the program to read
// it; refused whole when too much is already waiting.
Status write_to_server(ConnState& conn, SessionKey id, std::string data);

Status resize_server(ConnState& conn, SessionKey id, std::uint16_t cols, std::uint16_t rows);

// Ends the session without a "server-disconnected" event. Always null.
Status disconnect_server(ConnState& conn, SessionKey id);

// The page wrote `count` more UTF-16 code units of the session's "pty-output" text into the
// terminal (see OutputCredit). Always null.
Status ack_terminal_output(ConnState& conn, SessionKey id, std::uint64_t count);

// The user's answer to the session's "askpass-prompt" `request`; null cancels it. Always null.
Status answer_askpass(ConnState& conn, SessionKey id, std::uint64_t request,
                      std::optional<std::string> answer);

// The working folder of the session's remote login shell, asked over a connection of its own
// with the session's login. Null for a local shell, an ended session, or a shell that records
// no process id.
Result<std::optional<std::string>> terminal_working_folder(ConnState& conn, SessionKey id);

}  // namespace tc
