// Copying a terminal's selection and pasting into it, for the copy and paste keys and the
// terminal's menu.
import { copyTextToClipboard, showToast } from './helpers.js';

export async function copySelection(term) {
  const text = term.getSelection();
  if (!text) return;
  const copied = await copyTextToClipboard(text);
  // The fallback copy goes through a text area of its own, which takes the focus.
  term.focus();
  if (!copied) showToast('클립보드에 복사하지 못했습니다.');
}

// term.paste() wraps the text in bracketed-paste marks when the program asked for them, so a
// pasted command line is not run line by line. Reading the clipboard needs a secure context (the
// window's own scheme, or localhost in a browser) and the browser's permission.
export async function pasteClipboard(term) {
  let text;
  try {
    text = await navigator.clipboard.readText();
  } catch {
    showToast('클립보드를 읽을 수 없습니다. 브라우저가 이 페이지의 클립보드 접근을 허용하지 않았습니다.', { duration: 5000 });
    return;
  }
  term.focus();
  if (text) term.paste(text);
}
