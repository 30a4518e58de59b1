// One automatic reload per five minutes per tab when a page module fails to load, so a chunk
// that keeps failing cannot make the page reload in a loop.
import { CHUNK_RELOAD_KEY, CHUNK_RELOAD_WINDOW_MS } from '../../../kit/settings/constants';

const CHUNK_FAILURE_TEXTS = [
  'failed to fetch dynamically imported module',
  'error loading dynamically imported module',
  'importing a module script failed',
  'chunkloaderror',
  'loading chunk',
  'unable to preload css',
];

export function isChunkLoadError(error: unknown): boolean {
  const e = (typeof error === 'object' && error !== null ? error : {}) as { name?: unknown; message?: unknown };
  const text = `${typeof e.name === 'string' ? e.name : ''} ${typeof e.message === 'string' ? e.message : ''}`.toLowerCase();
  return CHUNK_FAILURE_TEXTS.some((needle) => text.includes(needle));
}

export function canReloadForChunk(now: number = Date.now()): boolean {
  try {
    const stored = Number(sessionStorage.getItem(CHUNK_RELOAD_KEY));
    return !stored || !Number.isFinite(stored) || now - stored > CHUNK_RELOAD_WINDOW_MS;
  } catch {
    return false;
  }
}

export function reloadForChunkOnce(reload: () => void = () => window.location.reload(), now: number = Date.now()): boolean {
  if (!canReloadForChunk(now)) return false;
  try {
    sessionStorage.setItem(CHUNK_RELOAD_KEY, String(now));
  } catch {
    return false;
  }
  reload();
  return true;
}
