// The decision on a case: the system's, with a way to change it, or the reviewer's three choices
// and note, saved as they go.
import { Button, Textarea, Tooltip } from '@mantine/core';

import { REVIEW_STATUSES, statusText, type ReviewStatus } from '../pv-model';
import { nextDecision, type CaseReview } from './case-model';
import { Card, definition } from './CaseCard';

const DECISIONS: ReadonlyArray<{ key: ReviewStatus; label: string }> = [
  { key: 'report', label: 'Reportable' },
  { key: 'not_case', label: 'Not a case' },
  { key: 'follow_up', label: 'Needs follow-up' },
];

export interface CaseDecisionProps {
  /** The system decided, and the reviewer has not asked to change it. */
  bySystem: boolean;
  status: string;
  systemStatus: string;
  review: CaseReview;
  readOnly: boolean;
  saveState: 'idle' | 'saving' | 'saved';
  noteShown: string;
  typed: string | null;
  onTyped: (note: string) => void;
  onChange: () => void;
  save: (status: string, note: string, fromDecision: boolean) => void;
}

export function CaseDecision({ bySystem, status, systemStatus, review, readOnly, saveState, noteShown, typed, onTyped, onChange, save }: CaseDecisionProps) {
  return bySystem ? (
    <Card title="Decision">
      <p className="pv-case__line">{statusText(status, 'system')}</p>
      {!readOnly && (
        <Button variant="outline" size="xs" onClick={onChange}>
          Change decision
        </Button>
      )}
    </Card>
  ) : (
    <Card
      title="Your decision"
      corner={saveState === 'saving' ? <span className="pv-case__dim">Saving…</span> : saveState === 'saved' ? <span className="pv-case__saved">✓ Saved</span> : null}
    >
      {systemStatus !== 'todo' && <p className="pv-case__small">The system marked this {REVIEW_STATUSES.find((s) => s.key === systemStatus)?.label}.</p>}
      <div className="pv-case__decisions" role="group" aria-label="Decision">
        {DECISIONS.map((d) => (
          <Tooltip key={d.key} label={definition(d.key)} openDelay={400} withArrow multiline w={260}>
            <Button
              size="xs"
              variant={review.status === d.key ? 'filled' : 'outline'}
              aria-pressed={review.status === d.key}
              disabled={readOnly}
              onClick={() => save(nextDecision(review.status, d.key), noteShown, true)}
            >
              {d.label}
            </Button>
          </Tooltip>
        ))}
      </div>
      <Textarea
        aria-label="Note"
        placeholder="Add a note"
        autosize
        minRows={2}
        maxRows={6}
        maxLength={2000}
        disabled={readOnly}
        value={noteShown}
        onChange={(event) => onTyped(event.currentTarget.value)}
        onBlur={() => {
          if (typed !== null && typed !== (review.note ?? '')) save(review.status, typed, false);
        }}
      />
      {review.by_name && review.status !== 'todo' && (
        <p className="pv-case__small">
          {review.by_name}
          {review.at ? ` · ${new Date(review.at).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' })}` : ''}
        </p>
      )}
    </Card>
  );
}
