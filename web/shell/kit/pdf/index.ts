export { countPdfPages, loadPdfjs, loadPdfWithBearer, openPdf, pdfRectToViewport, PDF_WORKER_URL } from './pdfjs';
export type { PdfDocument, PdfLibrary, PdfLoadingTask, PdfPage, PdfRenderTask, PdfViewport } from './pdfjs';
export { renderTextLayer, type PageBox, type PdfTextContent } from './text-layer';
