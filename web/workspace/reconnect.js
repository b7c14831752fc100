// When a lost session tries again: after 1, 2, 4, 8 and 16 seconds (doubling, never more than
// 30), five tries in all.
export const MAX_RECONNECT_TRIES = 5;
const FIRST_DELAY_S = 1;
const LONGEST_DELAY_S = 30;

// Seconds to wait before try `n` (1-based), or null once the tries are used up.
export function reconnectDelay(n) {
  if (n < 1 || n > MAX_RECONNECT_TRIES) return null;
  return Math.min(LONGEST_DELAY_S, FIRST_DELAY_S * 2 ** (n - 1));
}

// A remote session's start command prints this OSC once the login has succeeded; no terminal
// uses the number, so it is taken in silently.
export const LOGGED_IN_OSC = 5379;

// The lines a terminal shows about its session's end, in its own colours.
export const endLines = {
  closed: '\r\n\x1b[33m[연결 종료]\x1b[0m\r\n',
  dropped: '\r\n\x1b[33m[연결 끊김]\x1b[0m\r\n',
  offer: '\r\n\x1b[31m[연결 실패]\x1b[0m Enter: 다시 연결 · Esc: 닫기\r\n',
  waiting: (n, seconds) => `\x1b[2m[다시 연결 ${n}/${MAX_RECONNECT_TRIES}: ${seconds}초 후 · 아무 키나 누르면 취소]\x1b[0m\r\n`,
  trying: (n) => `\x1b[2m[다시 연결 ${n}/${MAX_RECONNECT_TRIES}…]\x1b[0m\r\n`,
};
