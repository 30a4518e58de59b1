// One paper a drug-safety run read: what was read, its links, the outcome, and why when unfolded.
import { Button } from '@mantine/core';
import { useState, type MouseEvent } from 'react';

import { StatusPill } from '../../../shell/kit/components/StatusPill';
import { hasReadText, outcomePillText, outcomeTone, paperTitle, readText, whyText, type PaperRecord } from '../monitor-wording';
import { paperLinks } from './paper-links';
import { PvPaperLinks } from './PvPaperLinks';
import { PvPaperText } from './PvPaperText';
import './papers.css';

export interface PvPaperRowProps {
  paper: PaperRecord;
  onUpload?: (paper: PaperRecord) => void;
}

const UPLOADABLE = new Set(['needs_pdf', 'no_full_text']);

export function PvPaperRow({ paper, onUpload }: PvPaperRowProps) {
  const [open, setOpen] = useState(false);
  const [reading, setReading] = useState(false);
  const read = readText(paper);

  // The whole line folds, except its own links, buttons and fields.
  const onLine = (event: MouseEvent<HTMLDivElement>) => {
    if ((event.target as Element).closest('a, button, input, textarea, select')) return;
    setOpen((value) => !value);
  };

  return (
    <div className="pv-paper-row" data-open={open || undefined}>
      <div className="pv-paper-row__head" onClick={onLine}>
        <div className="pv-paper-row__main">
          <button type="button" className="pv-paper-row__title" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
            <span className="pv-paper-row__chevron" aria-hidden="true">
              ▾
            </span>
            <span className="pv-paper-row__title-text">{paperTitle(paper)}</span>
          </button>
          {(read || paperLinks(paper).length > 0) && (
            <div className="pv-paper-row__meta">
              {read && <span>{read}</span>}
              <PvPaperLinks paper={paper} />
            </div>
          )}
        </div>
        <div className="pv-paper-row__side">
          <StatusPill tone={outcomeTone(paper.outcome)} dot={paper.outcome === 'processing'}>
            {outcomePillText(paper)}
          </StatusPill>
          {onUpload && UPLOADABLE.has(paper.outcome) && (
            <Button variant="outline" size="xs" onClick={() => onUpload(paper)}>
              Upload PDF
            </Button>
          )}
        </div>
      </div>
      {open && (
        <div className="pv-paper-row__body">
          <div className="pv-paper-row__why-heading">Why</div>
          <p className="pv-paper-row__why">{whyText(paper)}</p>
          {hasReadText(paper) && (
            <Button variant="outline" size="xs" onClick={() => setReading(true)}>
              Show the text we read
            </Button>
          )}
        </div>
      )}
      {hasReadText(paper) && <PvPaperText paper={paper} opened={reading} onClose={() => setReading(false)} />}
    </div>
  );
}

export function PvPaperList({ papers, onUpload, inCard = false }: { papers: readonly PaperRecord[]; onUpload?: PvPaperRowProps['onUpload']; inCard?: boolean }) {
  return (
    <div className={inCard ? 'pv-paper-list pv-paper-list--card' : 'pv-paper-list'}>
      {papers.map((paper) => (
        <PvPaperRow key={paper.item_id} paper={paper} onUpload={onUpload} />
      ))}
    </div>
  );
}
