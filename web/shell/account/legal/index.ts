export { LegalDocument, type LegalDocumentProps } from './LegalDocument';
export { eulaDocument } from './eula-document';
export { termsDocument } from './terms-document';
export type { LegalDocumentRecord, LegalSection } from './legal-document-record';
