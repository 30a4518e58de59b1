// Keeps the sign-in library's cache entries in local storage only sealed by the desktop program
// for the current Windows user, so a copy of the web view's storage exposes no token.
import type { ICache } from '@auth0/auth0-spa-js';

import { AUTH_LIBRARY_KEY_PREFIX, PROTECTED_AUTH_PREFIX, PROTECTED_ENTRY_MAX_BYTES } from '../settings/constants';
import { BRIDGE_UNREACHABLE, invoke } from './bridge';

export function protectedCachePrefix(domain: string, clientId: string): string {
  return `${PROTECTED_AUTH_PREFIX}${domain}:${clientId}:`;
}

/** Whether a library cache key belongs to this application's client. */
export function isOwnLibraryKey(key: string, clientId: string): boolean {
  return key.startsWith(AUTH_LIBRARY_KEY_PREFIX) && key.split('::')[1] === clientId;
}

function sealedBytes(text: string): number[] | null {
  const value: unknown = JSON.parse(text);
  if (!Array.isArray(value) || value.length > PROTECTED_ENTRY_MAX_BYTES) return null;
  return value.every((n) => Number.isInteger(n) && n >= 0 && n <= 255) ? (value as number[]) : null;
}

function tryRemove(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // blocked storage: nothing to remove
  }
}

export async function createProtectedAuthCache(domain: string, clientId: string): Promise<ICache> {
  // A desktop program that cannot answer keeps the entries in memory only, never in the clear.
  const available = await invoke('auth_cache_available').then(
    (answer) => answer === true,
    () => false,
  );
  const prefix = protectedCachePrefix(domain, clientId);
  const memory = new Map<string, unknown>();

  const cache = {
    async set(key: string, value: unknown): Promise<void> {
      if (!isOwnLibraryKey(key, clientId)) throw new Error('Unexpected sign-in cache key');
      if (available) {
        const sealed = await invoke('auth_cache_protect', { value: JSON.stringify(value) });
        localStorage.setItem(prefix + key, JSON.stringify(sealed));
      } else {
        memory.set(key, value);
      }
      tryRemove(key);
    },

    async get<T>(key: string): Promise<T | undefined> {
      if (!isOwnLibraryKey(key, clientId)) return undefined;
      if (!available) return memory.get(key) as T | undefined;
      const stored = localStorage.getItem(prefix + key);
      if (stored === null) return undefined;
      try {
        const bytes = sealedBytes(stored);
        if (!bytes) throw new Error('damaged sign-in cache entry');
        const text = await invoke('auth_cache_unprotect', { value: bytes });
        return JSON.parse(text) as T;
      } catch (error) {
        // An unanswered call says nothing about the entry: leaving the page cancels the calls in
        // flight, and deleting then would sign the next page out.
        if (error === BRIDGE_UNREACHABLE) throw error;
        // Unreadable (damaged, another Windows account): the library refreshes or signs in again.
        tryRemove(prefix + key);
        return undefined;
      }
    },

    async remove(key: string): Promise<void> {
      if (!isOwnLibraryKey(key, clientId)) return;
      memory.delete(key);
      tryRemove(prefix + key);
      tryRemove(key);
    },

    async allKeys(): Promise<string[]> {
      if (!available) return [...memory.keys()];
      const keys: string[] = [];
      for (let i = 0; i < localStorage.length; i += 1) {
        const key = localStorage.key(i);
        if (key?.startsWith(prefix) && isOwnLibraryKey(key.slice(prefix.length), clientId)) keys.push(key.slice(prefix.length));
      }
      return keys;
    },
  };

  // Move plain entries left by an earlier run behind the seal before anything reads them.
  const plain: string[] = [];
  for (let i = 0; i < localStorage.length; i += 1) {
    const key = localStorage.key(i);
    if (key !== null && isOwnLibraryKey(key, clientId)) plain.push(key);
  }
  for (const key of plain) {
    const text = localStorage.getItem(key);
    let value: unknown;
    try {
      value = JSON.parse(text ?? '');
    } catch {
      tryRemove(key);
      continue;
    }
    if (available && localStorage.getItem(prefix + key) !== null && (await cache.get(key)) !== undefined) {
      tryRemove(key);
      continue;
    }
    await cache.set(key, value);
  }

  return cache;
}
