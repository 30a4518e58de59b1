// The message after an import: what was saved, what was already there, and what failed.
import type { ImportSummary } from '../shell/kit/desktop/vault-commands';

/** Error lines shown in full; the rest are only counted. */
export const SUMMARY_ERROR_LINES = 6;

export function summarySuccess({ added, duplicates, linked }: Pick<ImportSummary, 'added' | 'duplicates' | 'linked'>): string {
  let text = `${added} item${added === 1 ? '' : 's'} saved locally`;
  if (duplicates !== 0) {
    text += ` · ${duplicates} already in your library`;
    if (linked !== 0) {
      // "3 already in your library, added to this collection" when every repeat was filed.
      text += `, ${linked !== duplicates ? `${linked} ` : ''}added to this collection`;
    }
  }
  return `${text}.`;
}

/** The first six messages, one per line, and a count of the rest; empty when nothing failed. */
export function summaryErrors(errors: readonly string[]): string {
  const lines = errors.slice(0, SUMMARY_ERROR_LINES);
  if (errors.length > SUMMARY_ERROR_LINES) {
    lines.push(`${errors.length - SUMMARY_ERROR_LINES} more files could not be imported.`);
  }
  return lines.join('\n');
}
