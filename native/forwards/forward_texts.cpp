/*
 * Builds the texts that tell a page why a forward failed or could not start. An ended SSH client's
 * output is searched for known phrases first, then for its last plain line, and its wait status
 * speaks only when neither gives anything.
 */
#include "forwards/forward_texts.h"

#include <sys/wait.h>

#include <array>

namespace tc::forward_texts {
namespace {

struct KnownLine {
    std::string_view contains;
    std::string_view reason;
};

// The client's words for the failures a user can act on, most specific first: a bind failure
// mentions "Permission denied" too, and must not read as a refused login.
constexpr std::array<KnownLine, 11> known_lines = {{
    {"Address already in use", "포트가 이미 사용 중입니다"},
    {"Cannot assign requested address", "이 주소에서 대기할 수 없습니다"},
    {"bind [", "대기 포트를 열 수 없습니다"},
    {"remote port forwarding failed", "서버가 원격 포워딩을 거부했습니다"},
    {"administratively prohibited", "서버가 포워딩을 거부했습니다"},
    {"Permission denied", "로그인이 거부되었습니다"},
    {"Too many authentication failures", "로그인이 거부되었습니다"},
    {"Host key verification failed", "호스트 키 확인에 실패했습니다"},
    {"Connection refused", "서버가 연결을 거부했습니다"},
    {"Could not resolve hostname", "호스트 이름을 찾을 수 없습니다"},
    {"timed out", "연결 시간이 초과되었습니다"},
}};

bool is_debug_line(std::string_view line) {
    return line.starts_with("debug");
}

}  // namespace

// Table order outranks line order: with "Connection refused" printed first and "timed out" later,
// the refusal is reported, its line quoted in brackets. Within one phrase the latest line wins.
std::string failure_reason(const std::vector<std::string>& lines, int wait_status) {
    for (const KnownLine& known : known_lines) {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (!is_debug_line(*it) && it->find(known.contains) != std::string::npos) {
                return std::string(known.reason) + " (" + *it + ")";
            }
        }
    }
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!is_debug_line(*it) && !it->empty()) return *it;
    }
    // The status is the raw one from wait, so the macros must unpack it, the signal test first: 15
    // reads as signal 15, 65280 as exit code 255.
    if (WIFSIGNALED(wait_status))
        return "ssh가 신호 " + std::to_string(WTERMSIG(wait_status)) + "번으로 끝났습니다";
    return "ssh가 종료되었습니다 (코드 " + std::to_string(WEXITSTATUS(wait_status)) + ")";
}

std::string start_failed(std::string_view detail) {
    return "포워딩을 시작할 수 없습니다: " + std::string(detail);
}

std::string unusable_field(std::string_view field) {
    return "포워딩의 " + std::string(field) + " 값을 쓸 수 없습니다. 편집기에서 고치세요.";
}

}  // namespace tc::forward_texts
