export { DocumentList, type DocumentListProps, type StoredDocument } from './DocumentList';
