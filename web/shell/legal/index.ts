export { LegalDocument, type LegalDocumentProps } from './LegalDocument';
export { eulaDocument } from './eula-document';
export type { LegalDocumentRecord, LegalSection } from './legal-document-record';
