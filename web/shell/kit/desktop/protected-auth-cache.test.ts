import { afterEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, UNANSWERED, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { BRIDGE_UNREACHABLE } from './bridge';
import { createProtectedAuthCache, protectedCachePrefix } from './protected-auth-cache';

const domain = 'tenant.example.com';
const clientId = 'client-one';
const prefix = protectedCachePrefix(domain, clientId);
const ownKey = `@@auth0spajs@@::${clientId}::https://api.example.com::openid offline_access`;
const entry = { body: { access_token: 'at-1', refresh_token: 'rt-secret-1' }, expiresAt: 99 };

/** A reversible stand-in for the Windows seal that never leaves the plain text readable. */
const seal = (text: string) => [...new TextEncoder().encode(text)].map((b) => b ^ 0x5a);
const unseal = (bytes: number[]) => new TextDecoder().decode(Uint8Array.from(bytes.map((b) => b ^ 0x5a)));

function desktop(available = true) {
  return installFakeDesktop({
    auth_cache_available: () => available,
    auth_cache_protect: (args) => seal((args as { value: string }).value),
    auth_cache_unprotect: (args) => unseal((args as { value: number[] }).value),
  });
}

function storedValues(): string[] {
  return Object.keys(localStorage).map((key) => localStorage.getItem(key) ?? '');
}

afterEach(uninstallFakeDesktop);

describe('protected sign-in cache', () => {
  it('stores entries only sealed, under the protected prefix, and reads them back', async () => {
    const fake = desktop();
    const cache = await createProtectedAuthCache(domain, clientId);

    await cache.set(ownKey, entry);

    expect(Object.keys(localStorage)).toEqual([prefix + ownKey]);
    expect(storedValues().join()).not.toContain('rt-secret-1');
    expect(await cache.get(ownKey)).toEqual(entry);
    expect(await cache.allKeys?.()).toEqual([ownKey]);
    expect(fake.commands()).toEqual(['auth_cache_available', 'auth_cache_protect', 'auth_cache_unprotect']);

    await cache.remove(ownKey);
    expect(Object.keys(localStorage)).toEqual([]);
  });

  it.each([
    ['another client id', '@@auth0spajs@@::client-two::aud::scope'],
    ['a key without the library prefix', 'folvendrix:anything'],
  ])('ignores %s and refuses to store it', async (_name, key) => {
    desktop();
    localStorage.setItem(prefix + key, JSON.stringify(seal('{"a":1}')));
    const cache = await createProtectedAuthCache(domain, clientId);

    expect(await cache.get(key)).toBeUndefined();
    await cache.remove(key);
    expect(localStorage.getItem(prefix + key)).not.toBeNull();
    expect(await cache.allKeys?.()).toEqual([]);
    await expect(cache.set(key, entry)).rejects.toThrow('Unexpected sign-in cache key');
  });

  it.each([
    ['266,241 numbers', JSON.stringify(new Array(266_241).fill(1))],
    ['a number 256', JSON.stringify([1, 256])],
    ['a fraction', JSON.stringify([1, 2.5])],
    ['not a list', JSON.stringify({ a: 1 })],
    ['not JSON', 'sealed?'],
  ])('deletes a damaged entry holding %s and yields nothing', async (_name, stored) => {
    const fake = desktop();
    localStorage.setItem(prefix + ownKey, stored);
    const cache = await createProtectedAuthCache(domain, clientId);

    expect(await cache.get(ownKey)).toBeUndefined();
    expect(localStorage.getItem(prefix + ownKey)).toBeNull();
    expect(fake.commands()).not.toContain('auth_cache_unprotect');
  });

  it('an entry Windows will not unseal is deleted like a damaged one', async () => {
    const fake = desktop();
    fake.handlers.auth_cache_unprotect = () => {
      throw 'Windows could not unlock the sign-in cache. Sign in again on this Windows account.';
    };
    localStorage.setItem(prefix + ownKey, JSON.stringify(seal('{}')));
    const cache = await createProtectedAuthCache(domain, clientId);

    expect(await cache.get(ownKey)).toBeUndefined();
    expect(localStorage.getItem(prefix + ownKey)).toBeNull();
  });

  it('an unseal the desktop never answers fails the read and keeps the entry for the next page', async () => {
    const fake = desktop();
    let answered = false;
    fake.handlers.auth_cache_unprotect = (args) => (answered ? unseal((args as { value: number[] }).value) : UNANSWERED);
    const cache = await createProtectedAuthCache(domain, clientId);
    await cache.set(ownKey, entry);

    await expect(cache.get(ownKey)).rejects.toBe(BRIDGE_UNREACHABLE);
    expect(Object.keys(localStorage)).toEqual([prefix + ownKey]);

    answered = true;
    expect(await (await createProtectedAuthCache(domain, clientId)).get(ownKey)).toEqual(entry);
  });

  it('at start moves plain entries behind the seal: twins dropped, others sealed, non-JSON deleted', async () => {
    const twinKey = `${ownKey}-twin`;
    const bareKey = `${ownKey}-bare`;
    const brokenKey = `${ownKey}-broken`;
    const otherClient = '@@auth0spajs@@::client-two::x';
    localStorage.setItem(twinKey, JSON.stringify({ old: true }));
    localStorage.setItem(prefix + twinKey, JSON.stringify(seal('{"sealed":true}')));
    localStorage.setItem(bareKey, JSON.stringify(entry));
    localStorage.setItem(brokenKey, '{not json');
    localStorage.setItem(otherClient, '{}');
    const fake = desktop();

    const cache = await createProtectedAuthCache(domain, clientId);

    expect(Object.keys(localStorage).sort()).toEqual([otherClient, prefix + bareKey, prefix + twinKey].sort());
    expect(fake.commands().filter((c) => c === 'auth_cache_protect')).toHaveLength(1);
    expect(await cache.get(twinKey)).toEqual({ sealed: true });
    expect(await cache.get(bareKey)).toEqual(entry);
  });

  it('a seal that fails during the start-up move fails the creation', async () => {
    localStorage.setItem(ownKey, JSON.stringify(entry));
    const fake = desktop();
    fake.handlers.auth_cache_protect = () => {
      throw 'Sign-in cache entry exceeds the storage limit';
    };

    await expect(createProtectedAuthCache(domain, clientId)).rejects.toBe('Sign-in cache entry exceeds the storage limit');
  });

  it('without sealing keeps entries in memory for the page only and clears plain ones from storage', async () => {
    localStorage.setItem(ownKey, JSON.stringify(entry));
    const fake = desktop(false);

    const cache = await createProtectedAuthCache(domain, clientId);

    expect(Object.keys(localStorage)).toEqual([]);
    expect(await cache.get(ownKey)).toEqual(entry);
    expect(await cache.allKeys?.()).toEqual([ownKey]);
    expect(fake.commands()).toEqual(['auth_cache_available']);
    vi.restoreAllMocks();
  });

  it('a desktop program that does not answer the availability question gets the memory cache', async () => {
    localStorage.setItem(ownKey, JSON.stringify(entry));
    const fake = installFakeDesktop({}); // no auth_cache_* commands: every call is refused

    const cache = await createProtectedAuthCache(domain, clientId);
    await cache.set(ownKey, entry);

    expect(Object.keys(localStorage)).toEqual([]);
    expect(await cache.get(ownKey)).toEqual(entry);
    expect(fake.commands()).toEqual(['auth_cache_available']);
  });
});
