// What other rooms may use of extraction_safety_admin/extraction: they import this file only.
export { EvidenceViewer, type CiteRequest } from './report/EvidenceViewer';
export { type ExtractionPaper } from './report/evidence';
