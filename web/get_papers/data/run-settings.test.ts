import { describe, expect, it } from 'vitest';

import { canStart, DEFAULT_SETTINGS, editSettings, LIBRARY_LINK_MESSAGE, libraryLinkProblem, localDay, parseStoredSettings, startSettings } from './run-settings';

describe('stored settings', () => {
  it.each([
    [null, DEFAULT_SETTINGS],
    ['not json', DEFAULT_SETTINGS],
    ['[1,2]', DEFAULT_SETTINGS],
    ['{"delaySeconds":"45.4","dailyCap":9999,"libraryLink":"  https://p.example/l?url=  "}', { delaySeconds: 45, dailyCap: 500, libraryLink: 'https://p.example/l?url=' }],
    ['{"delaySeconds":1,"dailyCap":0,"libraryLink":5}', { delaySeconds: 10, dailyCap: 1, libraryLink: '' }],
    ['{"delaySeconds":"soon","dailyCap":null}', { delaySeconds: 20, dailyCap: 100, libraryLink: '' }],
  ])('%j reads as %j', (text, settings) => {
    expect(parseStoredSettings(text)).toEqual(settings);
  });

  it('cuts a stored link to 300 characters', () => {
    expect(parseStoredSettings(JSON.stringify({ libraryLink: 'x'.repeat(400) })).libraryLink).toHaveLength(300);
  });
});

describe('editing', () => {
  const start = { delaySeconds: 30, dailyCap: 50, libraryLink: '' };
  it.each([
    ['delaySeconds', '', { delaySeconds: 20 }],
    ['delaySeconds', 5, { delaySeconds: 10 }],
    ['delaySeconds', 900, { delaySeconds: 600 }],
    ['dailyCap', '', { dailyCap: 100 }],
    ['dailyCap', 12.6, { dailyCap: 13 }],
    ['libraryLink', 'https://p.example/l?url= ', { libraryLink: 'https://p.example/l?url= ' }],
  ] as const)('%s ← %j', (field, raw, change) => {
    expect(editSettings(start, field, raw)).toEqual({ ...start, ...change });
  });
});

describe('library link', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['https://proxy.example.edu/login?url= ', null],
    ['https://proxy.example.edu/login?qurl=', null],
    ['https://proxy.example.edu/login?url', LIBRARY_LINK_MESSAGE],
    ['http://proxy.example.edu/login?url=', LIBRARY_LINK_MESSAGE],
    ['https://me:pw@proxy.example.edu/login?url=', LIBRARY_LINK_MESSAGE],
    ['https://proxy.example.edu/login?url=#x=', LIBRARY_LINK_MESSAGE],
    ['https://proxy.example.edu/login=', LIBRARY_LINK_MESSAGE],
    ['https://proxy example.edu/login?url=', LIBRARY_LINK_MESSAGE],
    ['not a link', LIBRARY_LINK_MESSAGE],
    [`https://proxy.example.edu/login?url=${'a'.repeat(300)}=`, LIBRARY_LINK_MESSAGE],
  ])('%j → %j', (link, problem) => {
    expect(libraryLinkProblem(link)).toBe(problem);
  });

  it('names the example proxy link', () => {
    expect(LIBRARY_LINK_MESSAGE).toBe("Use your library's link as given, for example https://proxy.library.example.edu/login?url=");
  });
});

describe('start settings', () => {
  it('are snake case with the local day and no PDF wait', () => {
    const value = startSettings({ delaySeconds: 15, dailyCap: 7, libraryLink: ' https://p.example/l?url= ' }, new Date(2026, 0, 5, 23, 59));
    expect(value).toEqual({ delay_seconds: 15, daily_cap: 7, library_link: 'https://p.example/l?url=', day: '2026-01-05' });
    expect(localDay(new Date(2026, 10, 30, 0, 1))).toBe('2026-11-30');
  });
});

describe('the start button', () => {
  const ready = {
    desktop: true,
    connected: true,
    live: false,
    sendable: 3,
    selected: 3,
    libraryLink: 'https://proxy.example.edu/login?url= ',
    busy: false,
    loaded: true,
  };
  it.each([
    [{}, true],
    [{ desktop: false }, false],
    [{ connected: false }, false],
    [{ live: true }, false],
    [{ sendable: 0 }, false],
    [{ selected: 500, sendable: 500 }, true],
    [{ selected: 501, sendable: 501 }, false],
    [{ libraryLink: 'https://proxy.example.edu/login?url' }, false],
    [{ busy: true }, false],
    [{ loaded: false }, false],
  ])('%j → %s', (change, enabled) => {
    expect(canStart({ ...ready, ...change })).toBe(enabled);
  });
});
