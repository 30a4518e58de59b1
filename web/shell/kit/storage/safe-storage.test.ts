import { afterEach, describe, expect, it, vi } from 'vitest';

import { safeStorage } from './safe-storage';

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('the local storage, safely reached', () => {
  it("is the window's local storage where it can be reached", () => {
    expect(safeStorage()).toBe(window.localStorage);
  });

  it.each([
    [
      'reaching it is refused',
      () =>
        vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
          throw new DOMException('denied', 'SecurityError');
        }),
    ],
    ['there is no window', () => vi.stubGlobal('window', undefined)],
  ])('is null when %s', (_case, arrange) => {
    arrange();
    expect(safeStorage()).toBeNull();
  });
});
