// Data extraction: what other rooms may use of it; they import this file only.
export { ExtractDataDialog, ExtractionResultsView, ExtractionTaskView } from './plugins';
