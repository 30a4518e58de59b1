// The evidence behind extracted values and the PDF viewer that shows it on the page: the data
// extraction's report and the drug-safety case view both show it.
export { EvidenceViewer, type CiteRequest, type EvidenceViewerProps } from './EvidenceViewer';
export { DOT_LEGEND, dotClass, evidenceBadges, evidenceOf, fieldLabel, studyLabel, type Badge, type ExtractedValue, type ExtractionPaper, type Highlight } from './evidence';
