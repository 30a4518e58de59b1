import { describe, expect, it } from 'vitest';

import { fitPanes, LAYOUT_STORAGE_KEY, parseLayout, readLayout, storedWidths, storeLayout } from './pane-layout';

describe('fitting the panes', () => {
  it.each([
    // the list maximum is the least of 720, half the page and what the reading pane leaves
    [{ sidebar: 215, list: 500 }, 1000, { sidebar: 215, list: 363 }],
    [{ sidebar: 215, list: 330 }, 1000, { sidebar: 215, list: 330 }],
    [{ sidebar: 100, list: 100 }, 1600, { sidebar: 160, list: 280 }],
    [{ sidebar: 900, list: 5000 }, 3000, { sidebar: 360, list: 720 }],
    [{ sidebar: 360, list: 800 }, 1400, { sidebar: 360, list: 618 }],
    // too narrow for every minimum: the sidebar gives way down to 160, the list keeps 280
    [{ sidebar: 215, list: 300 }, 700, { sidebar: 160, list: 280 }],
    [{ sidebar: 300, list: 280 }, 900, { sidebar: 198, list: 280 }],
  ])('%j in a page of %i is %j', (wanted, width, fitted) => {
    expect(fitPanes(wanted, width)).toEqual(fitted);
  });
});

describe('the stored layout', () => {
  it.each<[string | null, object]>([
    [null, {}],
    ['not json', {}],
    ['[1,2]', {}],
    ['null', {}],
    ['42', {}],
    ['{"sidebar":"wide","listShare":0.5}', { listShare: 0.5 }],
    ['{"sidebar":240,"listShare":0.4,"other":1}', { sidebar: 240, listShare: 0.4 }],
  ])('%j reads as %j', (text, layout) => {
    expect(parseLayout(text)).toEqual(layout);
  });

  it.each([
    [{}, 1600, { sidebar: 215, list: 528 }],
    [{ listShare: 0.5 }, 1000, { sidebar: 215, list: 363 }],
    [{ sidebar: 240, listShare: 0.25 }, 2000, { sidebar: 240, list: 500 }],
  ])('%j in a page of %i gives %j', (layout, width, widths) => {
    expect(storedWidths(layout, width)).toEqual(widths);
  });

  it('stores the sidebar in whole pixels and the list as an unrounded share', () => {
    storeLayout({ sidebar: 230.6, list: 401 }, 1200);
    expect(JSON.parse(localStorage.getItem(LAYOUT_STORAGE_KEY)!)).toEqual({ sidebar: 231, listShare: 401 / 1200 });
    expect(readLayout()).toEqual({ sidebar: 231, listShare: 401 / 1200 });
  });

  it('a store that refuses is ignored both ways', () => {
    const refusing = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
    };
    expect(readLayout(refusing)).toEqual({});
    expect(() => storeLayout({ sidebar: 200, list: 300 }, 1000, refusing)).not.toThrow();
  });
});
