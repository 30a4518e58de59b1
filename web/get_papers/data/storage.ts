// The page's remembered choices. Storage may be full or switched off; that never fails the page.
import { SOURCE_KINDS, type SourceKind } from './rows';
import { parseStoredSettings, type PageSettings } from './run-settings';

export const KEYS = {
  settings: 'folvendrix.retrieval.settings',
  source: 'folvendrix.retrieval.source',
  project: 'folvendrix.retrieval.project',
  monitor: 'folvendrix.retrieval.monitor',
} as const;

// The library ids seen before the last start from this page; a tab's session storage lives as
// long as the web application does, and a reload must not forget them.
const KNOWN_KEY = 'folvendrix.retrieval.known';

export function readText(key: string, storage: Storage | undefined = globalThis.localStorage): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(key, value);
  } catch {
    // a full or closed store only loses the choice
  }
}

export const readSettings = (): PageSettings => parseStoredSettings(readText(KEYS.settings));
export const writeSettings = (s: PageSettings) => writeText(KEYS.settings, JSON.stringify({ ...s, libraryLink: s.libraryLink.trim() }));

export function readSource(): SourceKind | null {
  const value = readText(KEYS.source);
  return SOURCE_KINDS.includes(value as SourceKind) ? (value as SourceKind) : null;
}

export function readKnownBefore(): Set<string> | null {
  const text = readText(KNOWN_KEY, globalThis.sessionStorage);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? new Set(value.filter((v): v is string => typeof v === 'string')) : null;
  } catch {
    return null;
  }
}

export const writeKnownBefore = (ids: Iterable<string>) => writeText(KNOWN_KEY, JSON.stringify([...ids]), globalThis.sessionStorage);
