export { ReferencePane, type ReferencePaneProps } from './ReferencePane';
export { ReferenceForm, REFERENCE_FIELD_LIMITS, type ReferenceFields, type ReferenceFormProps } from './ReferenceForm';
export { PdfReader, type PdfReaderProps } from './PdfReader';
