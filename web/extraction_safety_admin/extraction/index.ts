// Data extraction: what other rooms may use of it; they import this file only.
export { EvidenceViewer, type CiteRequest } from './report/EvidenceViewer';
export { type ExtractionPaper } from './report/evidence';
export { ExtractDataDialog, ExtractionResultsView, ExtractionTaskView } from './plugins';
