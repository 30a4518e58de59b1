// The one way pages reach the cloud service's REST API: URLs, bearer tokens, one retry after a
// 401 with a renewed token, and every failure as an ApiError whose message can be shown as is.
import { settings } from '../settings';
import { bus } from '../events/event-dispatcher';
import { isReauthError } from './reauth-error';

export const DEFAULT_ERROR_MESSAGE = 'Something went wrong. Please try again.';
export const VALIDATION_MESSAGE = "Some of the information entered isn't valid. Check it and try again.";
export const EXPIRED_SIGN_IN_MESSAGE = 'Your sign-in expired. Signing you back in.';
export const REAUTH_DETAIL = 'session_reauth_required';

const config = { api: 'api/', version: 'v1/' } as const;

export class ApiError extends Error {
  readonly status: number;
  // Own properties only when given, so `extra` is there only when the body had more keys.
  declare readonly code?: string;
  declare readonly problems?: string[];
  declare readonly extra?: Record<string, unknown>;
  declare retryAfterSeconds?: number;
  /** A per-field refusal (a list detail): the service's text for each field it named. */
  declare fields?: Record<string, string>;

  constructor(status: number, message: string, code?: string, problems?: string[], extra?: Record<string, unknown>) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    if (code !== undefined) Object.defineProperty(this, 'code', { value: code, enumerable: true });
    if (problems !== undefined) Object.defineProperty(this, 'problems', { value: problems, enumerable: true });
    if (extra !== undefined) Object.defineProperty(this, 'extra', { value: extra, enumerable: true });
  }
}

export interface ErrorBody {
  detail: string;
  code?: string;
  problems?: string[];
  extra?: Record<string, unknown>;
  fields?: Record<string, string>;
}

/** The field each entry of a list detail names (the last part of its `loc`) with its text. */
function fieldsOf(list: unknown[]): Record<string, string> | undefined {
  const fields: Record<string, string> = {};
  for (const item of list) {
    const { loc, msg } = (item ?? {}) as { loc?: unknown; msg?: unknown };
    const field = Array.isArray(loc) ? loc[loc.length - 1] : undefined;
    if (typeof field === 'string' && typeof msg === 'string' && !(field in fields)) fields[field] = msg;
  }
  return Object.keys(fields).length > 0 ? fields : undefined;
}

type TokenRefresher = () => Promise<string | null | undefined>;
let refresher: TokenRefresher | null = null;

let baseOverride: string | null = null;

export function apiBase(): string {
  return baseOverride ?? settings.apiBaseUrl;
}

/** Tests point the client at a local server. */
export function setApiBaseForTests(base: string | null): void {
  baseOverride = base === null ? null : `${base.endsWith('/') ? base.slice(0, -1) : base}/`;
}

export function apiUrl(endpoint: string): string {
  return `${apiBase()}${config.api}${config.version}${endpoint}`;
}

/**
 * Builds an endpoint path with every interpolated value encoded as a URI component, so an id
 * or query value can never change which resource is addressed.
 */
export function apiPath(strings: TemplateStringsArray, ...values: Array<string | number>): string {
  return strings.reduce((path, part, index) => {
    const value = index < values.length ? encodeURIComponent(String(values[index])) : '';
    return path + part + value;
  }, '');
}

export function setTokenRefresher(next: TokenRefresher | null): void {
  refresher = next;
}

function withToken(options: RequestInit, token: string): RequestInit {
  const headers = new Headers(options.headers);
  headers.set('Authorization', `Bearer ${token}`);
  return { ...options, headers };
}

export const OUTSIDE_SERVICE_MESSAGE = 'That address is outside the Folvendrix service, so your sign-in was not sent to it.';

/** Whether `url` is absolute and has the API base's scheme, host and port. */
export function isApiOrigin(url: string): boolean {
  try {
    return new URL(url).origin === new URL(apiBase()).origin;
  } catch {
    return false;
  }
}

/** Throws before anything is sent when `url` would carry the bearer token off the service. */
export function requireApiOrigin(url: string): void {
  if (!isApiOrigin(url)) throw new ApiError(0, OUTSIDE_SERVICE_MESSAGE);
}

export async function fetchWithAuth(url: string, options: RequestInit, token: string): Promise<Response> {
  requireApiOrigin(url);
  const first = await fetch(url, withToken(options, token));
  // Read at the moment of the 401: a request started before sign-out may still use it.
  const refresh = refresher;
  if (first.status !== 401 || !refresh) return first;
  let renewed: string | null | undefined;
  try {
    renewed = await refresh();
  } catch {
    return first;
  }
  if (!renewed || renewed === token) return first;
  // Drop the first answer's body; only the retry's is read.
  void first.body?.cancel().catch(() => {});
  return fetch(url, withToken(options, renewed));
}

export async function parseErrorBody(response: Response): Promise<ErrorBody> {
  const result: ErrorBody = { detail: DEFAULT_ERROR_MESSAGE };
  let value: unknown;
  try {
    value = JSON.parse(await response.text());
  } catch {
    return result;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return result;
  const { detail, ...rest } = value as Record<string, unknown>;
  if (Object.keys(rest).length > 0) result.extra = rest;
  if (typeof detail === 'string') {
    result.detail = detail;
  } else if (Array.isArray(detail)) {
    result.detail = VALIDATION_MESSAGE;
    const fields = fieldsOf(detail);
    if (fields) result.fields = fields;
  } else if (typeof detail === 'object' && detail !== null) {
    const object = detail as { message?: unknown; code?: unknown; problems?: unknown };
    if (typeof object.message === 'string') {
      result.detail = object.message;
      if (typeof object.code === 'string') result.code = object.code;
      if (Array.isArray(object.problems)) {
        result.problems = object.problems.filter((item): item is string => typeof item === 'string');
      }
    }
  }
  return result;
}

function mappedMessage(status: number, detail: string): string {
  if (status === 401 && detail === REAUTH_DETAIL) {
    bus().emit('session_reauth_required');
    return EXPIRED_SIGN_IN_MESSAGE;
  }
  return detail;
}

function retryAfter(response: Response): number | undefined {
  const header = response.headers.get('Retry-After');
  if (header === null || header.trim() === '') return undefined;
  const seconds = Number(header);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : undefined;
}

async function readJson(response: Response): Promise<unknown> {
  if (response.status === 204) return null;
  const body = await response.text();
  if (body === '') return null;
  try {
    return JSON.parse(body) as unknown;
  } catch {
    throw new ApiError(response.status, DEFAULT_ERROR_MESSAGE);
  }
}

export async function apiCall<T = unknown>(endpoint: string, token: string, options: RequestInit = {}): Promise<T> {
  const response = await fetchWithAuth(apiUrl(endpoint), options, token);
  if (!response.ok) {
    const body = await parseErrorBody(response);
    if (response.headers.get('X-Error-Code') === 'account_deactivated') {
      bus().emit('account_deactivated', { message: body.detail });
    }
    const error = new ApiError(response.status, mappedMessage(response.status, body.detail), body.code, body.problems, body.extra);
    if (body.fields) error.fields = body.fields;
    if (response.status === 429) {
      const seconds = retryAfter(response);
      if (seconds !== undefined) error.retryAfterSeconds = seconds;
    }
    throw error;
  }
  return (await readJson(response)) as T;
}

function jsonOptions(method: string, body: unknown): RequestInit {
  return { method, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
}

export function apiRequest<T = unknown>(method: string, endpoint: string, token: string, body?: unknown): Promise<T> {
  return apiCall<T>(endpoint, token, body === undefined ? { method } : jsonOptions(method, body));
}

export function apiGet<T = unknown>(endpoint: string, token: string): Promise<T> {
  return apiRequest<T>('GET', endpoint, token);
}

export function apiPost<T = unknown>(endpoint: string, token: string, body: unknown): Promise<T> {
  return apiCall<T>(endpoint, token, jsonOptions('POST', body ?? {}));
}

/** The file name of a Content-Disposition header, quotes taken off; null when there is none. */
export function dispositionFilename(header: string | null): string | null {
  if (!header) return null;
  const match = /filename="?([^"]*)/.exec(header);
  return match ? (match[1] ?? null) : null;
}

export async function apiBlob(endpoint: string, token: string, body?: unknown): Promise<{ blob: Blob; filename: string | null }> {
  const options = body === undefined ? { method: 'GET' } : jsonOptions('POST', body);
  const response = await fetchWithAuth(apiUrl(endpoint), options, token);
  if (!response.ok) {
    const error = await parseErrorBody(response);
    throw new ApiError(response.status, mappedMessage(response.status, error.detail), error.code, error.problems);
  }
  return { blob: await response.blob(), filename: dispositionFilename(response.headers.get('Content-Disposition')) };
}

async function publicSend<T>(endpoint: string, options: RequestInit): Promise<T> {
  const response = await fetch(apiUrl(endpoint), options);
  if (!response.ok) {
    const error = await parseErrorBody(response);
    throw new ApiError(response.status, error.detail, error.code, error.problems);
  }
  return (await readJson(response)) as T;
}

export function publicGet<T = unknown>(endpoint: string): Promise<T> {
  return publicSend<T>(endpoint, { method: 'GET' });
}

export function publicPost<T = unknown>(endpoint: string, body: unknown): Promise<T> {
  return publicSend<T>(endpoint, jsonOptions('POST', body));
}

/** A message fit for the user for any error; a lapsed sign-in also asks the shell to sign in again. */
export function errorMessage(error: unknown, fallback: string = DEFAULT_ERROR_MESSAGE): string {
  if (error instanceof ApiError) return error.message;
  if (isReauthError(error)) {
    bus().emit('session_expired');
    return EXPIRED_SIGN_IN_MESSAGE;
  }
  return fallback;
}
