import { describe, expect, it } from 'vitest';

import { bodyJson, StreamedJson } from './body-json';

/** `text` given to a parser in pieces of `size` characters. */
function parsedInPieces(text: string, size: number): unknown {
  const parser = new StreamedJson();
  for (let at = 0; at < text.length; at += size) parser.push(text.slice(at, at + size));
  return parser.end();
}

const listing = JSON.stringify({
  items: [
    { id: 'a', title: 'Say "hi" \\ {not a brace} [nor this]', authors: 'Ramírez, Léa', year: '2024', collection_ids: ['c1', 'c2'], size: 812345 },
    { id: 'b', title: '', abstract_text: 'line\nbreak\ttab \u2028 \ud83d\udcda', collection_ids: [], size: 0, nested: { deep: [[1], { x: null }] } },
  ],
  collections: [{ id: 'c1', name: 'Trials', pinned: true, last_used: null }],
  links: [],
  root: '/home/ada/Folvendrix',
  watch_folder: '',
  watch_error: '',
});

describe('StreamedJson', () => {
  it.each([
    ['the library listing', listing],
    ['the same, spaced out', JSON.stringify(JSON.parse(listing), null, 2)],
    ['a string', '"a \\"quoted\\" \\\\ text"'],
    ['a string ending in an escaped backslash', '"ends with \\\\"'],
    ['a number', ' -12.5e3 '],
    ['true', 'true'],
    ['null', 'null'],
    ['an empty object', '{}'],
    ['an empty list', ' [ ] '],
    ['a list of numbers', '[1,2.5,-3,4e2]'],
    ['lists in lists', '[[],[[1,[2]]],{"a":[{"b":{}}]}]'],
    ['a key named __proto__', '{"__proto__":{"polluted":true},"items":[{"__proto__":1}]}'],
    ['a key given twice', '{"a":1,"a":[2]}'],
    ['keys with escapes', '{"\\"k\\"":{"\\\\":"v"}}'],
    ['runs of backslashes before quotes', JSON.stringify({ items: ['\\\\"', '\\"\\', '"\\\\\\'], root: '\\' })],
    ['unicode escapes', '["\\u00e9\\u2019", {"\\u0041": "\\ud83d\\ude00"}]'],
  ])('%s: the value JSON.parse gives, whatever the pieces', (_name, text) => {
    const expected: unknown = JSON.parse(text);
    for (const size of [1, 2, 3, 7, 64, text.length]) expect(parsedInPieces(text, size)).toStrictEqual(expected);
  });

  it('keeps "__proto__" as a key and leaves the prototype alone', () => {
    const value = parsedInPieces('{"__proto__":{"polluted":true}}', 5) as Record<string, unknown>;

    expect(Object.getPrototypeOf(value)).toBe(Object.prototype);
    expect(Object.keys(value)).toEqual(['__proto__']);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each([
    ['cut short in a record', '{"items":[{"id":"a"'],
    ['cut short in a string', '{"root":"/home'],
    ['cut short after a comma', '[1,'],
    ['a trailing comma in a list', '[1,]'],
    ['a trailing comma in an object', '{"a":1,}'],
    ['a missing colon', '{"a" 1}'],
    ['a key that is not a string', '{a:1}'],
    ['a broken record', '{"items":[{"id":}]}'],
    ['text after the value', '{"a":1} x'],
    ['a bad literal', '[tru]'],
    ['the wrong closing bracket', '{"a":[1}'],
    ['white space only', '  '],
  ])('%s: throws as JSON.parse does', (_name, text) => {
    expect(() => JSON.parse(text)).toThrow(SyntaxError);
    for (const size of [1, 3, text.length]) expect(() => parsedInPieces(text, size)).toThrow(SyntaxError);
  });

  it('an empty text is null, as an empty reply has always been', () => {
    expect(new StreamedJson().end()).toBeNull();
  });
});

describe('bodyJson', () => {
  it('decodes a body cut inside a character and parses it', async () => {
    const bytes = new TextEncoder().encode(listing);
    const cut = bytes.indexOf(0xc3) + 1; // inside the two bytes of "í"
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.slice(0, cut));
        controller.enqueue(bytes.slice(cut));
        controller.close();
      },
    });

    expect(await bodyJson(new Response(body))).toStrictEqual(JSON.parse(listing));
  });

  it('an empty body is null', async () => {
    expect(await bodyJson(new Response(''))).toBeNull();
  });
});
