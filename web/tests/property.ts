// Property checks run twice: once from a fixed seed, so every run tries the same cases and a
// failure repeats, and once from a fresh seed, so new cases keep being tried. fast-check's
// failure names the seed and path that found the counterexample; the message leads with the
// seed as well, so it shows in a one-line summary.
import fc from 'fast-check';

export const FIXED_SEED = 20261228;

type Params<Ts> = Omit<fc.Parameters<Ts>, 'seed'>;

function withSeed(seed: number, failure: unknown): Error {
  const error = failure instanceof Error ? failure : new Error(String(failure));
  error.message = `property failed with seed ${seed}: ${error.message}`;
  return error;
}

function freshSeed(): number {
  return (Date.now() ^ Math.floor(Math.random() * 0x100000000)) | 0;
}

/** Checks a synchronous property from the fixed seed, then from a fresh one. */
export function checkProperty<Ts>(property: fc.IProperty<Ts>, params: Params<Ts> = {}): void {
  for (const seed of [FIXED_SEED, freshSeed()]) {
    try {
      fc.assert(property, { ...params, seed });
    } catch (failure) {
      throw withSeed(seed, failure);
    }
  }
}

/** Checks an asynchronous property from the fixed seed, then from a fresh one. */
export async function checkAsyncProperty<Ts>(property: fc.IAsyncProperty<Ts>, params: Params<Ts> = {}): Promise<void> {
  for (const seed of [FIXED_SEED, freshSeed()]) {
    try {
      await fc.assert(property, { ...params, seed });
    } catch (failure) {
      throw withSeed(seed, failure);
    }
  }
}
