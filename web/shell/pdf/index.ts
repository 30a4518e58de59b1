export { loadPdfjs, openPdf, PDF_WORKER_URL } from './pdfjs';
export type { PdfDocument, PdfLibrary, PdfLoadingTask, PdfPage, PdfRenderTask, PdfViewport } from './pdfjs';
export { renderTextLayer, type PdfTextContent } from './text-layer';
