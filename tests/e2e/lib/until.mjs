// Polls a condition until it holds, for the cases' waits that no locator expresses.
import { cpus, loadavg } from 'node:os';

/**
 * How much longer than on an idle machine a wait may take: the load average over the cores,
 * at least 1 and at most 4, and no less than the scale scripts/test.sh took from the load as
 * the suite started (FOLVENDRIX_TEST_SCALE). A busy machine slows the stand-ins' work and the
 * browser alike.
 */
export function loadFactor() {
  const given = Number(process.env.FOLVENDRIX_TEST_SCALE);
  const suite = Number.isInteger(given) && given >= 1 && given <= 4 ? given : 1;
  return Math.min(4, Math.max(suite, loadavg()[0] / Math.max(1, cpus().length)));
}

/** The machine's load, for a failure message: a wait that ran out on a busy machine says so. */
export function loadNote() {
  const load = loadavg()[0];
  return load > cpus().length ? ` (the machine was busy: load ${load.toFixed(0)} on ${cpus().length} cores)` : '';
}

/**
 * Resolves with the condition's first truthy value; throws `what` once `timeout` ms (longer on
 * a busy machine) have passed.
 */
export async function until(condition, what, timeout = 10_000) {
  const end = Date.now() + timeout * loadFactor();
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}${loadNote()}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
