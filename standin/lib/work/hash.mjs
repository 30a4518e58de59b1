// Stable numbers drawn from text, so the same record and criteria always give the same answer.

/** A number in [0, 1) from the parts' text (FNV-1a, then mixed). */
export function unitOf(...parts) {
  let h = 2166136261;
  for (const c of parts.map(String).join('\u0001')) h = Math.imul(h ^ c.charCodeAt(0), 16777619) >>> 0;
  h = Math.imul(h ^ (h >>> 15), 2246822507) >>> 0;
  h = Math.imul(h ^ (h >>> 13), 3266489909) >>> 0;
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

/** A whole number from low to high (both included). */
export function pick(low, high, ...parts) {
  return low + Math.floor(unitOf(...parts) * (high - low + 1));
}
