// The PDF library, loaded on first use so pages that never show a PDF do not carry it. The
// legacy build brings its own polyfills, which the desktop's older web views need; the worker,
// the character maps and the standard fonts are files of our own build, served from the app's
// origin, so the page's policy needs neither eval nor outside hosts.
import type { PageViewport, PDFDocumentLoadingTask, PDFDocumentProxy } from 'pdfjs-dist/legacy/build/pdf.mjs';
import workerUrl from 'pdfjs-dist/legacy/build/pdf.worker.min.mjs?url';

import { requireApiOrigin } from '../api/client';

export type PdfLibrary = typeof import('pdfjs-dist/legacy/build/pdf.mjs');
export type {
  PDFDocumentLoadingTask as PdfLoadingTask,
  PDFDocumentProxy as PdfDocument,
  PDFPageProxy as PdfPage,
  PageViewport as PdfViewport,
  RenderTask as PdfRenderTask,
} from 'pdfjs-dist/legacy/build/pdf.mjs';

// File name -> address in the build. Small files must not be inlined as data: addresses, which
// the policy's connect-src does not admit.
const CMAP_FILES = import.meta.glob('/node_modules/pdfjs-dist/cmaps/*.bcmap', {
  query: '?url&no-inline',
  import: 'default',
  eager: true,
}) as Record<string, string>;
const FONT_FILES = import.meta.glob('/node_modules/pdfjs-dist/standard_fonts/*', {
  query: '?url&no-inline',
  import: 'default',
  eager: true,
}) as Record<string, string>;

function byFileName(files: Record<string, string>): Map<string, string> {
  return new Map(Object.entries(files).map(([path, url]) => [path.slice(path.lastIndexOf('/') + 1), url]));
}

const cmapUrls = byFileName(CMAP_FILES);
const fontUrls = byFileName(FONT_FILES);

async function fetchBytes(url: string | undefined, what: string): Promise<Uint8Array> {
  if (!url) throw new Error(`${what} is not part of this build`);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${what} could not be loaded (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

/** Hands the library the packed character maps it asks for by name. */
class BuiltCMapReader {
  async fetch({ name }: { name: string }) {
    return { cMapData: await fetchBytes(cmapUrls.get(`${name}.bcmap`), `Character map ${name}`), isCompressed: true };
  }
}

/** Hands the library the font files it uses in place of fonts a PDF names but does not embed. */
class BuiltStandardFonts {
  async fetch({ filename }: { filename: string }) {
    return fetchBytes(fontUrls.get(filename), `Font ${filename}`);
  }
}

let library: Promise<PdfLibrary> | null = null;

/** The PDF library with its worker set up; later calls share the first load. */
export function loadPdfjs(): Promise<PdfLibrary> {
  library ??= import('pdfjs-dist/legacy/build/pdf.mjs').then(
    (pdfjs) => {
      pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;
      return pdfjs;
    },
    (error: unknown) => {
      // A chunk that failed to arrive may arrive on the next try.
      library = null;
      throw error;
    },
  );
  return library;
}

/** The address of the worker script in the build (the app's own origin). */
export const PDF_WORKER_URL: string = workerUrl;

const COMMON_OPTIONS = {
  // The page's policy has no 'unsafe-eval'; the library then interprets PDF functions itself.
  isEvalSupported: false,
  // Nor 'wasm-unsafe-eval': images that need the WebAssembly decoders (JPEG 2000, JBIG2) and
  // ICC colour profiles fall back to what the library can do without them.
  useWasm: false,
  CMapReaderFactory: BuiltCMapReader,
  StandardFontDataFactory: BuiltStandardFonts,
  useWorkerFetch: false,
  // Pages show PDFs; nothing needs forms, scripts or an XFA layer.
  enableXfa: false,
} as const;

/**
 * Starts opening a PDF from its bytes. The library takes ownership of the buffer (it moves it to
 * the worker), so callers pass bytes they no longer need. Destroy the task to abandon it.
 */
export async function openPdf(bytes: Uint8Array): Promise<PDFDocumentLoadingTask> {
  const pdfjs = await loadPdfjs();
  return pdfjs.getDocument({ data: bytes, ...COMMON_OPTIONS });
}

/**
 * Opens a PDF of the cloud service with the user's token and no cookies. The token goes only to
 * the service: any other address is refused before a request is made. A 401 fails the load; there
 * is no renewal here, callers show their own error.
 */
export async function loadPdfWithBearer(url: string, token: string): Promise<PDFDocumentProxy> {
  requireApiOrigin(url);
  const pdfjs = await loadPdfjs();
  const task = pdfjs.getDocument({
    url,
    httpHeaders: { Authorization: `Bearer ${token}` },
    withCredentials: false,
    ...COMMON_OPTIONS,
  });
  return task.promise;
}

/** The number of pages of a local file, or null when it is not a PDF that opens. */
export async function countPdfPages(file: Blob): Promise<number | null> {
  let task: PDFDocumentLoadingTask | null = null;
  try {
    task = await openPdf(new Uint8Array(await file.arrayBuffer()));
    const document = await task.promise;
    return document.numPages;
  } catch {
    return null;
  } finally {
    await task?.destroy().catch(() => {});
  }
}

/** A rectangle in the page's PDF space (two opposite corners) to CSS pixels on the drawn page. */
export function pdfRectToViewport(
  viewport: Pick<PageViewport, 'convertToViewportPoint'>,
  rect: readonly [number, number, number, number],
): { left: number; top: number; width: number; height: number } {
  const [x1, y1] = viewport.convertToViewportPoint(rect[0], rect[1]) as [number, number];
  const [x2, y2] = viewport.convertToViewportPoint(rect[2], rect[3]) as [number, number];
  return { left: Math.min(x1, x2), top: Math.min(y1, y2), width: Math.abs(x1 - x2), height: Math.abs(y1 - y2) };
}
