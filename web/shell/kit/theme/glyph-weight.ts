/** Stroke weight of the logo glyph for a size: finer lines as the mark grows. */
export function glyphWeight(size: number): number {
  if (size >= 96) return 1;
  if (size >= 48) return 1.3;
  if (size >= 28) return 1.6;
  return 1.9;
}
