// The extraction page as the workspace's results pane shows it. Its source is the project's
// full-text screening, opened as that stage.
import type { ResultsViewProps } from '../../workspace';
import { ExtractionPage } from './ExtractionPage';

export default function ExtractionResultsView({ jobId, tabRow, onClose, onOpenStage }: ResultsViewProps) {
  return <ExtractionPage jobId={jobId} tabRow={tabRow} onClose={onClose} onOpenStage={onOpenStage} onOpenSource={(sourceId) => onOpenStage('full_text', sourceId)} />;
}
