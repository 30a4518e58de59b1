import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { PdfPage, PdfViewport } from './pdfjs';
import { renderTextLayer } from './text-layer';

// The library's text layer needs a real canvas to measure text (the browser-level case draws a
// real PDF); here a stand-in writes one span per text item the way it does.
const fake = vi.hoisted(() => ({ renderError: null as unknown, failAfterFirst: false }));
vi.mock('./pdfjs', () => ({
  loadPdfjs: async () => ({
    TextLayer: class {
      private readonly container: HTMLElement;
      private readonly items: Array<{ str: string }>;
      constructor({ textContentSource, container }: { textContentSource: { items: Array<{ str: string }> }; container: HTMLElement }) {
        this.container = container;
        this.items = textContentSource.items;
        container.style.width = 'calc(var(--total-scale-factor) * 612px)';
      }
      async render() {
        if (fake.renderError) throw fake.renderError;
        for (const { str } of this.items) {
          const span = document.createElement('span');
          span.textContent = str;
          this.container.append(span);
          if (fake.failAfterFirst) throw new Error('cancelled');
        }
      }
      cancel() {}
    },
  }),
}));

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const text = (...strings: string[]) => ({ items: strings.map((str) => ({ str })), styles: {}, lang: null });

function pageWith(getTextContent: () => Promise<unknown>): PdfPage {
  return { getTextContent } as unknown as PdfPage;
}

const viewport = { scale: 1.25 } as PdfViewport;

function drawnCanvas(): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.style.width = '765px';
  canvas.style.height = '990px';
  return canvas;
}

beforeEach(() => {
  fake.renderError = null;
  fake.failAfterFirst = false;
});

describe('renderTextLayer', () => {
  it('replaces what the layer held with the page text, sized like the canvas and scaled', async () => {
    const container = document.createElement('div');
    container.append(Object.assign(document.createElement('span'), { textContent: 'old page' }));
    const content = text('Sleep spindles', '<b>not markup</b>');

    const result = await renderTextLayer(
      pageWith(async () => content),
      viewport,
      container,
      drawnCanvas(),
    );

    expect(result).toBe(content);
    expect([...container.children].map((span) => span.textContent)).toEqual(['Sleep spindles', '<b>not markup</b>']);
    expect(container.querySelector('b')).toBeNull();
    expect(container.style.getPropertyValue('--scale-factor')).toBe('1.25');
    expect(container.style.width).toBe('765px');
    expect(container.style.height).toBe('990px');
  });

  it.each([
    ['the text cannot be read', () => Promise.reject(new Error('Worker was destroyed')), null],
    ['the layer fails to render', async () => text('x'), new Error('cancelled')],
  ])('resolves with null when %s, leaving the layer empty', async (_, getTextContent, renderError) => {
    fake.renderError = renderError;
    const container = document.createElement('div');
    container.append(Object.assign(document.createElement('span'), { textContent: 'old page' }));
    await expect(renderTextLayer(pageWith(getTextContent), viewport, container, drawnCanvas())).resolves.toBeNull();
    expect(container.textContent).toBe('');
  });

  it('leaves the layer to a newer call when an older one finishes reading last', async () => {
    const container = document.createElement('div');
    const slow = deferred<unknown>();
    const older = renderTextLayer(
      pageWith(() => slow.promise),
      viewport,
      container,
      drawnCanvas(),
    );
    const newer = await renderTextLayer(
      pageWith(async () => text('page two')),
      viewport,
      container,
      drawnCanvas(),
    );
    slow.resolve(text('page one'));

    expect(await older).toBeNull();
    expect(newer).not.toBeNull();
    expect(container.textContent).toBe('page two');
  });

  it.each([
    [0, { width: '600px', height: '800px' }],
    [90, { width: '800px', height: '600px' }],
    [270, { width: '800px', height: '600px' }],
  ])('takes a drawn box; at rotation %i the unrotated layer is %o', async (rotation, size) => {
    const container = document.createElement('div');
    const box = { width: 600, height: 800, offsetLeft: 12, offsetTop: 8 };
    await renderTextLayer(
      pageWith(async () => text('x')),
      { scale: 1, rotation } as PdfViewport,
      container,
      box,
    );
    expect({ width: container.style.width, height: container.style.height, left: container.style.left, top: container.style.top }).toEqual({
      ...size,
      left: '12px',
      top: '8px',
    });
  });

  it('a layer that fails halfway is left empty', async () => {
    fake.failAfterFirst = true;
    const container = document.createElement('div');
    await expect(
      renderTextLayer(
        pageWith(async () => text('a', 'b')),
        viewport,
        container,
        drawnCanvas(),
      ),
    ).resolves.toBeNull();
    expect(container.children).toHaveLength(0);
  });
});
