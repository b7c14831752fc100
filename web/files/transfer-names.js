// The names a batch gives its files in a target folder: the question when a name is taken, the
// numbered name of a kept copy, and the answer that holds for the rest of a batch.

// "report.pdf" → "report (2).pdf". A name without an extension, or a dot-file such as ".env",
// takes the number at its end.
export function numberedName(name, n) {
  const leadingDots = name.length - name.replace(/^\.+/, '').length;
  const dot = name.lastIndexOf('.');
  if (dot < leadingDots || dot === name.length - 1) return `${name} (${n})`;
  return `${name.slice(0, dot)} (${n})${name.slice(dot)}`;
}

// The first numbered name that `isTaken` (a name → bool, or a promise of it) lets through.
export async function firstFreeName(name, isTaken) {
  for (let n = 1; ; n++) {
    const candidate = numberedName(name, n);
    if (!(await isTaken(candidate))) return candidate;
  }
}

// One batch's decisions. `ask(name)` resolves {choice: 'overwrite' | 'skip' | 'rename', all}
// (null when the question was dismissed, which keeps the old file); an answer with `all` holds
// for every later conflict of the batch. `decide(name, isTaken)` resolves the name to send the
// file under, or null when the file stays behind.
export function createConflictPolicy(ask) {
  let forAll = null;
  return {
    async decide(name, isTaken) {
      if (!(await isTaken(name))) return name;
      const answer = forAll ?? (await ask(name)) ?? { choice: 'skip' };
      if (answer.all) forAll = answer;
      if (answer.choice === 'overwrite') return name;
      if (answer.choice === 'rename') return firstFreeName(name, isTaken);
      return null;
    },
  };
}
