import { describe, expect, it } from 'vitest';

import { bodyBytes, bodyText } from './body-text';

const encode = (text: string) => new TextEncoder().encode(text);

// A body that arrives in the given pieces of bytes, with the length it declares, if any.
function streamed(pieces: Uint8Array[], declared?: number): Response {
  return new Response(
    new ReadableStream<Uint8Array>({
      start(controller) {
        for (const piece of pieces) controller.enqueue(piece);
        controller.close();
      },
    }),
    declared === undefined ? {} : { headers: { 'Content-Length': String(declared) } },
  );
}

// Cuts `bytes` at the given offsets.
const cut = (bytes: Uint8Array, at: number[]) => [0, ...at].map((start, i) => bytes.slice(start, at[i] ?? bytes.length));

const listing = JSON.stringify({ items: [{ title: 'Schlafqualität – Übersicht', authors: 'Ramírez, Inés; 田中, 陽翔' }], emoji: '📚' });
const bytes = encode(listing);
const multiByte = [...bytes.keys()].filter((i) => (bytes[i]! & 0xc0) === 0x80);

describe('a reply body read as a stream', () => {
  it.each([
    { body: 'one piece', pieces: [bytes] },
    { body: 'every byte apart', pieces: cut(bytes, [...bytes.keys()].slice(1)) },
    { body: 'cut inside each multi-byte character', pieces: cut(bytes, multiByte) },
    { body: 'with a byte order mark, split', pieces: cut(new Uint8Array([0xef, 0xbb, 0xbf, ...bytes]), [1, 2]) },
    { body: 'with bytes that are no UTF-8', pieces: [new Uint8Array([0x22, 0xff, 0xc3]), new Uint8Array([0x28, 0x22])] },
    { body: 'ending inside a character', pieces: [encode('"a'), new Uint8Array([0xe2, 0x82])] },
    { body: 'empty pieces', pieces: [new Uint8Array(0), bytes, new Uint8Array(0)] },
  ])('$body: the same text as text()', async ({ pieces }) => {
    const whole = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
    pieces.reduce((at, p) => (whole.set(p, at), at + p.length), 0);
    expect(await bodyText(streamed(pieces))).toBe(await new Response(whole).text());
  });

  it('a body-less reply is empty text', async () => {
    expect(await bodyText(new Response(null, { status: 200 }))).toBe('');
  });

  it('a listing in 8 KiB chunks parses to the same value', async () => {
    const items = Array.from({ length: 400 }, (_, i) => ({ id: `r${i}`, abstract_text: `Schlaf und Gedächtnis ${'é'.repeat(i % 13)} ${i}` }));
    const big = encode(JSON.stringify({ items }));
    const pieces = cut(
      big,
      Array.from({ length: Math.floor(big.length / 8192) }, (_, i) => (i + 1) * 8192),
    );
    expect(JSON.parse(await bodyText(streamed(pieces)))).toEqual({ items });
  });
});

describe('a raw reply body read as a stream', () => {
  const pdf = new Uint8Array(70_000).map((_, i) => (i * 7) % 256);
  const pieces = cut(pdf, [1, 8192, 8193, 40_000]);
  it.each([
    { length: 'declared', declared: pdf.length },
    { length: 'not declared', declared: undefined },
    { length: 'declared too short', declared: 9000 },
    { length: 'declared too long', declared: pdf.length + 10 },
  ])('$length: exactly the bytes sent', async ({ declared }) => {
    expect(new Uint8Array(await bodyBytes(streamed(pieces, declared)))).toEqual(pdf);
  });

  it('a body-less reply is no bytes', async () => {
    expect((await bodyBytes(new Response(null, { status: 200 }))).byteLength).toBe(0);
  });
});
