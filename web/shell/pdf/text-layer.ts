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

/**
 * The canvas's drawn size and offset, so the text lines up with the picture under it. The text
 * is laid out on the unrotated page and the layer turned by its rotation rule, so a page turned
 * a quarter takes the canvas's sides the other way round.
 */
function placeOver(container: HTMLElement, canvas: HTMLCanvasElement, rotation: number): void {
  const width = canvas.style.width || `${canvas.offsetWidth}px`;
  const height = canvas.style.height || `${canvas.offsetHeight}px`;
  const quarter = ((rotation % 180) + 180) % 180 === 90;
  container.style.width = quarter ? height : width;
  container.style.height = quarter ? width : height;
  container.style.left = `${canvas.offsetLeft}px`;
  container.style.top = `${canvas.offsetTop}px`;
}

/**
 * Empties `container` and renders the page's text into it at the viewport's scale. Resolves
 * with the page's text content, or null when that fails or a newer call for the same container
 * took over; never rejects.
 */
export async function renderTextLayer(
  page: PdfPage,
  viewport: PdfViewport,
  container: HTMLElement,
  canvas: HTMLCanvasElement,
): Promise<PdfTextContent | null> {
  const token = {};
  latest.set(container, token);
  running.get(container)?.cancel();
  running.delete(container);
  const current = () => latest.get(container) === token;
  try {
    container.replaceChildren();
    container.classList.add(classes.layer!);
    container.style.setProperty('--scale-factor', String(viewport.scale));
    placeOver(container, canvas, viewport.rotation);
    const pdfjs = await loadPdfjs();
    const text = await page.getTextContent();
    if (!current()) return null;
    const layer = new pdfjs.TextLayer({ textContentSource: text, container, viewport });
    // The layer sizes the container from the page; the canvas's own size is what it covers.
    placeOver(container, canvas, viewport.rotation);
    running.set(container, layer);
    await layer.render();
    if (!current()) return null;
    running.delete(container);
    return text;
  } catch {
    if (current()) running.delete(container);
    return null;
  }
}
