import { afterEach, describe, expect, it, vi } from 'vitest';

import { canReloadForChunk, isChunkLoadError, reloadForChunkOnce } from './chunk-reload';

const now = 1_800_000_000_000;

afterEach(() => vi.restoreAllMocks());

describe('chunk failures', () => {
  it.each([
    [new TypeError('Failed to fetch dynamically imported module: /assets/Billing-1.js'), true],
    [new TypeError('error loading dynamically imported module'), true],
    [new TypeError('Importing a module script failed.'), true],
    [Object.assign(new Error('whatever'), { name: 'ChunkLoadError' }), true],
    [new Error('Loading chunk 7 failed.'), true],
    [new Error('Unable to preload CSS for /assets/Billing-1.css'), true],
    [new Error('Cannot read properties of undefined'), false],
    [{ name: undefined, message: undefined }, false],
    ['Loading chunk', false],
    [null, false],
  ])('%s -> %s', (error, expected) => {
    expect(isChunkLoadError(error)).toBe(expected);
  });
});

describe('reload guard', () => {
  it.each([
    ['nothing stored', null, true],
    ['not a number', 'soon', true],
    ['zero', '0', true],
    ['299,999 ms ago', String(now - 299_999), false],
    ['300,001 ms ago', String(now - 300_001), true],
  ])('%s: may reload = %s', (_name, stored, expected) => {
    if (stored !== null) sessionStorage.setItem('folvendrix:chunk-reload', stored);

    expect(canReloadForChunk(now)).toBe(expected);
  });

  it('reloads once, records the time, and refuses a second reload inside the window', () => {
    const reload = vi.fn();

    expect(reloadForChunkOnce(reload, now)).toBe(true);
    expect(reloadForChunkOnce(reload, now + 1000)).toBe(false);

    expect(reload).toHaveBeenCalledTimes(1);
    expect(sessionStorage.getItem('folvendrix:chunk-reload')).toBe(String(now));
  });

  it('an unusable session storage never reloads', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('blocked', 'SecurityError');
    });
    const reload = vi.fn();

    expect(canReloadForChunk(now)).toBe(false);
    expect(reloadForChunkOnce(reload, now)).toBe(false);
    expect(reload).not.toHaveBeenCalled();
  });
});
