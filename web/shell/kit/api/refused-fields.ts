// What a per-field refusal says about each field, in words for the form that sent it.
import { ApiError } from './client';

/** The service's text for a field, as a short instruction where its form is known. */
export function fieldProblem(text: string): string {
  const most = /at most (\d+) characters?/i.exec(text);
  if (most) return `Use at most ${Number(most[1]).toLocaleString('en-US')} characters.`;
  const least = /at least (\d+) characters?/i.exec(text);
  if (least) return `Use at least ${Number(least[1]).toLocaleString('en-US')} characters.`;
  if (/field required|missing/i.test(text)) return 'Required.';
  return /[.!?]$/.test(text) ? text : `${text}.`;
}

/** Each refused field the form knows (by its `labels`), with what to do about it; empty otherwise. */
export function refusedFields(error: unknown, labels: Readonly<Record<string, string>>): Array<{ field: string; label: string; problem: string }> {
  if (!(error instanceof ApiError) || !error.fields) return [];
  return Object.entries(error.fields)
    .filter(([field]) => field in labels)
    .map(([field, text]) => ({ field, label: labels[field]!, problem: fieldProblem(text) }));
}
