// Property checks run twice: once from a fixed seed, so every run tries the same cases and a
// failure repeats, and once from a fresh seed, so new cases keep being tried. The failure's
// message leads with the seed that found it.
import fc from 'fast-check';

export const FIXED_SEED = 20261228;

export function checkProperty(property, params = {}) {
  const fresh = (Date.now() ^ Math.floor(Math.random() * 0x100000000)) | 0;
  for (const seed of [FIXED_SEED, fresh]) {
    try {
      fc.assert(property, { ...params, seed });
    } catch (failure) {
      const error = failure instanceof Error ? failure : new Error(String(failure));
      error.message = `property failed with seed ${seed}: ${error.message}`;
      throw error;
    }
  }
}
