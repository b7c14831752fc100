// Speed and time left of a transfer, from the byte counts of its progress events over time.

// The span of samples the speed is averaged over: long enough to smooth the 64 KiB steps of
// progress, short enough to follow a change of pace.
const WINDOW_MS = 3000;

export function createRateMeter(windowMs = WINDOW_MS) {
  const samples = [];
  return {
    // `done` bytes at time `at` (ms). A count that goes back (the transfer started over) starts
    // the measurement over.
    add(done, at) {
      if (!Number.isFinite(done) || !Number.isFinite(at)) return;
      const last = samples.at(-1);
      if (last && (done < last.done || at < last.at)) samples.length = 0;
      samples.push({ done, at });
      while (samples.length > 2 && at - samples[1].at >= windowMs) samples.shift();
    },
    // Bytes per second, or null until two samples lie apart in time.
    rate() {
      if (samples.length < 2) return null;
      const first = samples[0];
      const last = samples.at(-1);
      if (last.at <= first.at) return null;
      return ((last.done - first.done) * 1000) / (last.at - first.at);
    },
  };
}

// Seconds until `total` at `rate` bytes per second, or null when it cannot be told.
export function secondsLeft(done, total, rate) {
  if (!Number.isFinite(done) || !Number.isFinite(total) || !(rate > 0)) return null;
  return Math.max(0, Math.ceil((total - done) / rate));
}
