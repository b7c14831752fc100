// Every text of the port forwards that reaches the page, in one place: the reasons a forward
// failed, worked out from the SSH client's own error lines, and the states' names on the wire.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tc::forward_texts {

// The states as the "forward-state" event and forward_states name them.
inline constexpr char state_starting[] = "starting";
inline constexpr char state_running[] = "running";
inline constexpr char state_failed[] = "failed";
inline constexpr char state_stopped[] = "stopped";

// Why the client ended, from the lines it printed (last first wins among lines of the same
// kind), and its wait status when no line says.
std::string failure_reason(const std::vector<std::string>& lines, int wait_status);

std::string start_failed(std::string_view detail);
inline constexpr char unknown_forward[] = "포워딩을 찾을 수 없습니다. 목록을 새로 고치세요.";
inline constexpr char local_server[] =
    "이 컴퓨터(로컬 세션)에는 포워딩을 시작할 수 없습니다. SSH 서버를 지정하세요.";
std::string unusable_field(std::string_view field);

}  // namespace tc::forward_texts
