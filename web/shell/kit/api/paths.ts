// Every value put into a path or a query is encoded here: an id holding "/", "?" or "#" would
// otherwise address another resource, and "", "." or ".." (which encoding leaves alone and URL
// parsing resolves) are refused before anything is sent.
import { ApiError } from './client';

export const INVALID_ID_MESSAGE = "This item can't be found. Reload the page and try again.";

export type Id = string | number;
type QueryValue = string | number | boolean | null | undefined;

/** One path segment, encoded; "", "." and ".." name no resource of their own. */
export function segment(value: Id): string {
  const text = String(value);
  if (text === '' || text === '.' || text === '..') throw new ApiError(400, INVALID_ID_MESSAGE);
  return encodeURIComponent(text);
}

/** A path with every interpolated value checked and encoded as one segment. */
export function path(strings: TemplateStringsArray, ...values: Id[]): string {
  return strings.reduce((out, part, index) => out + part + (index < values.length ? segment(values[index]!) : ''), '');
}

/**
 * `endpoint` with the given parameters, in order, leaving out absent ones (null or undefined);
 * no parameter left gives no "?".
 */
export function withQuery(endpoint: string, params: ReadonlyArray<readonly [string, QueryValue]>): string {
  const query = new URLSearchParams();
  for (const [name, value] of params) if (value !== null && value !== undefined) query.append(name, String(value));
  const text = query.toString();
  return text === '' ? endpoint : `${endpoint}?${text}`;
}

export interface PageOptions {
  limit?: number;
  offset?: number;
}

export interface CursorOptions {
  limit?: number;
  cursor?: string | null;
}

/** A page of a list read by cursor: 50 entries unless told. */
export const cursorQuery = (endpoint: string, { limit = 50, cursor }: CursorOptions) =>
  withQuery(endpoint, [
    ['limit', limit],
    ['cursor', cursor],
  ]);
