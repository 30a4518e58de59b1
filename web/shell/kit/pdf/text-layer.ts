// Lays a page's text over its drawn canvas as transparent, selectable text, with the PDF
// library's own text layer: text nodes only, never markup taken from the document.
import type { TextContent } from 'pdfjs-dist/types/src/display/api';

import { loadPdfjs, type PdfPage, type PdfViewport } from './pdfjs';
import classes from './TextLayer.module.css';

export type PdfTextContent = TextContent;

interface Running {
  cancel(): void;
}

// The latest call per container: an older one that is still reading the page's text must not
// write into a layer that a newer page or scale owns.
const latest = new WeakMap<HTMLElement, object>();
const running = new WeakMap<HTMLElement, Running>();

/** Where and how large a page's canvas is drawn inside its container, in CSS pixels. */
export interface PageBox {
  width: number;
  height: number;
  offsetLeft: number;
  offsetTop: number;
}

/** The drawn box of a canvas: its CSS size when set, else its laid-out size. */
function boxOf(canvas: HTMLCanvasElement): PageBox {
  const css = (value: string, fallback: number) => (value.endsWith('px') ? Number.parseFloat(value) : fallback);
  return {
    width: css(canvas.style.width, canvas.offsetWidth),
    height: css(canvas.style.height, canvas.offsetHeight),
    offsetLeft: canvas.offsetLeft,
    offsetTop: canvas.offsetTop,
  };
}

/**
 * Lays the container over the drawn page. The text is laid out on the unrotated page and the
 * layer turned by its rotation rule, so a page turned a quarter takes the box's sides the other
 * way round.
 */
function placeOver(container: HTMLElement, box: PageBox, rotation: number): void {
  const quarter = ((rotation % 180) + 180) % 180 === 90;
  container.style.width = `${quarter ? box.height : box.width}px`;
  container.style.height = `${quarter ? box.width : box.height}px`;
  container.style.left = `${box.offsetLeft}px`;
  container.style.top = `${box.offsetTop}px`;
}

/**
 * Empties `container` and renders the page's text into it at the viewport's scale, over the
 * page drawn at `box` (or the canvas it was drawn on). Resolves with the page's text content, or
 * null when that fails or a newer call for the same container took over; never rejects.
 */
export async function renderTextLayer(page: PdfPage, viewport: PdfViewport, container: HTMLElement, target: PageBox | HTMLCanvasElement): Promise<PdfTextContent | null> {
  const box = () => ('getContext' in target ? boxOf(target) : target);
  const token = {};
  latest.set(container, token);
  running.get(container)?.cancel();
  running.delete(container);
  const current = () => latest.get(container) === token;
  try {
    container.replaceChildren();
    container.classList.add(classes.layer!);
    container.style.setProperty('--scale-factor', String(viewport.scale));
    placeOver(container, box(), viewport.rotation);
    const pdfjs = await loadPdfjs();
    const text = await page.getTextContent();
    if (!current()) return null;
    const layer = new pdfjs.TextLayer({ textContentSource: text, container, viewport });
    // The layer sizes the container from the page; the canvas's own size is what it covers.
    placeOver(container, box(), viewport.rotation);
    running.set(container, layer);
    await layer.render();
    if (!current()) return null;
    running.delete(container);
    return text;
  } catch {
    if (current()) {
      running.delete(container);
      // Half a layer would select the wrong words: leave it empty, still sized.
      container.replaceChildren();
    }
    return null;
  }
}
