import { beforeEach, describe, expect, it } from 'vitest';

import { DEFAULT_SETTINGS } from './run-settings';
import { KEYS, readKnownBefore, readSettings, readSource, writeKnownBefore, writeSettings } from './storage';

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe('remembered choices', () => {
  it('stores the settings with the link trimmed and reads them back', () => {
    writeSettings({ delaySeconds: 30, dailyCap: 40, libraryLink: ' https://p.example/l?url= ' });
    expect(JSON.parse(localStorage.getItem(KEYS.settings)!)).toEqual({ delaySeconds: 30, dailyCap: 40, libraryLink: 'https://p.example/l?url=' });
    expect(readSettings()).toEqual({ delaySeconds: 30, dailyCap: 40, libraryLink: 'https://p.example/l?url=' });
  });

  it.each([
    ['paste', 'paste'],
    ['monitor', 'monitor'],
    ['elsewhere', null],
    [null, null],
  ])('stored source %j reads as %j', (stored, source) => {
    if (stored !== null) localStorage.setItem(KEYS.source, stored);
    expect(readSource()).toBe(source);
  });

  it('a store that refuses is no failure', () => {
    const { getItem, setItem } = Storage.prototype;
    const refuse = () => {
      throw new Error('denied');
    };
    Storage.prototype.getItem = refuse;
    Storage.prototype.setItem = refuse;
    try {
      expect(readSettings()).toEqual(DEFAULT_SETTINGS);
      expect(() => writeSettings(DEFAULT_SETTINGS)).not.toThrow();
      expect(readKnownBefore()).toBeNull();
    } finally {
      Storage.prototype.getItem = getItem;
      Storage.prototype.setItem = setItem;
    }
  });

  it('knows no library ids before the first start, then the ones of the last start', () => {
    expect(readKnownBefore()).toBeNull();
    writeKnownBefore(['a', 'b']);
    expect(readKnownBefore()).toEqual(new Set(['a', 'b']));
    sessionStorage.setItem('folvendrix.retrieval.known', '{broken');
    expect(readKnownBefore()).toBeNull();
  });
});
