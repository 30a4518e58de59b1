import { availableParallelism, loadavg } from 'node:os';

/**
 * How much longer than on an idle machine the tests' waits may take, 1 to 4: FOLVENDRIX_TEST_SCALE
 * when scripts/test.sh set it from the load as the suite started, else the load over the cores now.
 */
export function loadScale(): number {
  const given = Number(process.env.FOLVENDRIX_TEST_SCALE);
  if (Number.isInteger(given) && given >= 1 && given <= 4) return given;
  return Math.min(4, Math.max(1, Math.round((loadavg()[0] ?? 0) / availableParallelism())));
}
