// The run settings the page keeps, and the checks a library link must pass.
import { settings } from '../../shell/kit/settings';

export interface PageSettings {
  delaySeconds: number;
  dailyCap: number;
  libraryLink: string;
}

export const DEFAULT_SETTINGS: PageSettings = Object.freeze({ delaySeconds: 20, dailyCap: 100, libraryLink: '' });
export const LINK_LIMIT = 300;
export const MAX_PAPERS = 500;

export const LIBRARY_LINK_EXAMPLE_HOST = settings.scholarlyHosts.libraryLinkExampleHost;
export const LIBRARY_LINK_EXAMPLE = `https://${LIBRARY_LINK_EXAMPLE_HOST}/login?url=`;
export const LIBRARY_LINK_MESSAGE = `Use your library's link as given, for example ${LIBRARY_LINK_EXAMPLE}`;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, Math.round(value)));

function numberOr(value: unknown, fallback: number): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : fallback;
  if (value === null || value === undefined || typeof value === 'object' || typeof value === 'symbol') return fallback;
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

export function resolveSettings(value: unknown): PageSettings {
  const record = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return {
    delaySeconds: clamp(numberOr(record.delaySeconds, DEFAULT_SETTINGS.delaySeconds), 10, 600),
    dailyCap: clamp(numberOr(record.dailyCap, DEFAULT_SETTINGS.dailyCap), 1, 500),
    libraryLink: typeof record.libraryLink === 'string' ? record.libraryLink.trim().slice(0, LINK_LIMIT) : '',
  };
}

/** Settings from their stored text; text that does not parse gives the defaults. */
export function parseStoredSettings(text: string | null): PageSettings {
  try {
    return resolveSettings(JSON.parse(text ?? 'null'));
  } catch {
    return { ...DEFAULT_SETTINGS };
  }
}

/** One field edited: an emptied number takes its default; the link is kept as typed, cut to size. */
export function editSettings(current: PageSettings, field: keyof PageSettings, raw: string | number): PageSettings {
  if (field === 'libraryLink') return { ...current, libraryLink: String(raw).slice(0, LINK_LIMIT) };
  const empty = raw === '' || (typeof raw === 'number' && !Number.isFinite(raw));
  const fallback = DEFAULT_SETTINGS[field];
  const value = empty ? fallback : numberOr(raw, fallback);
  return field === 'delaySeconds' ? { ...current, delaySeconds: clamp(value, 10, 600) } : { ...current, dailyCap: clamp(value, 1, 500) };
}

/** Why the library link cannot be used, or null when it can (an empty link is fine). */
export function libraryLinkProblem(link: string): string | null {
  const trimmed = link.trim();
  if (!trimmed) return null;
  if (trimmed.length > LINK_LIMIT || /\s/.test(trimmed)) return LIBRARY_LINK_MESSAGE;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return LIBRARY_LINK_MESSAGE;
  }
  const ok =
    url.protocol === 'https:' &&
    url.hostname !== '' &&
    url.username === '' &&
    url.password === '' &&
    url.hash === '' &&
    !trimmed.includes('#') &&
    trimmed.endsWith('=') &&
    url.search.length > 1;
  return ok ? null : LIBRARY_LINK_MESSAGE;
}

/** Today's local date as YYYY-MM-DD. */
export function localDay(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function startSettings(s: PageSettings, now: Date = new Date()) {
  return { delay_seconds: s.delaySeconds, daily_cap: s.dailyCap, library_link: s.libraryLink.trim(), day: localDay(now) };
}

export interface StartGate {
  desktop: boolean;
  connected: boolean;
  live: boolean;
  sendable: number;
  selected: number;
  libraryLink: string;
  busy: boolean;
  loaded: boolean;
}

/** "Start" is offered only when every condition for a run holds. */
export const canStart = (g: StartGate): boolean =>
  g.desktop && g.connected && !g.live && g.sendable > 0 && g.selected <= MAX_PAPERS && libraryLinkProblem(g.libraryLink) === null && !g.busy && g.loaded;
