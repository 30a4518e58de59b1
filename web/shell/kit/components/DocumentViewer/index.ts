export { DocumentViewer, type DocumentBytes, type DocumentViewerProps } from './DocumentViewer';
