// What a check shows when its run found no case at all: why, and the ways to read more papers.
import { Button } from '@mantine/core';

import { noCasesTitle, periodSentence } from '../monitor-wording';
import { waitingButtonText, type Reconciliation } from './queue-model';

export interface PvNilStateProps {
  reconciliation: Reconciliation;
  /** Papers waiting for full text on a monitor's check; 0 otherwise. */
  waiting: number;
  unreadable: number;
  readOnly: boolean;
  retrying: boolean;
  hasNoEventPapers: boolean;
  onGetFullTexts: () => void;
  onRetry: () => void;
  onShowPapers: () => void;
}

export function PvNilState({ reconciliation, waiting, unreadable, readOnly, retrying, hasNoEventPapers, onGetFullTexts, onRetry, onShowPapers }: PvNilStateProps) {
  const period = periodSentence(reconciliation);
  return (
    <div className="pv-nil" role="status">
      <h3 className="pv-nil__title">{noCasesTitle(reconciliation)}</h3>
      {period && <p className="pv-nil__line">{period}</p>}
      {reconciliation.text && <p className="pv-nil__line pv-case__dim">{reconciliation.text}</p>}
      <div className="pv-nil__actions">
        {waiting > 0 && <Button onClick={onGetFullTexts}>{waitingButtonText(waiting)}</Button>}
        {unreadable > 0 && !readOnly && (
          <Button variant="outline" loading={retrying} onClick={onRetry}>
            Retry unreadable papers
          </Button>
        )}
        {hasNoEventPapers && (
          <Button variant="outline" onClick={onShowPapers}>
            See papers with no adverse event
          </Button>
        )}
      </div>
    </div>
  );
}
