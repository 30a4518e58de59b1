// The records that could not be used, with why; the first 100 shown, all of them in the export.
import { Button } from '@mantine/core';

import { StatusPill } from '../../../shell/kit/components/StatusPill';
import { recordText, skipLabel, type SkippedRecord } from './record-set';

export interface SkippedRecordsPanelProps {
  records: readonly SkippedRecord[];
  onExport: () => void;
  exporting?: boolean;
  /** The line in the head ("These records could not be used, so they will not be screened."). */
  intro?: string;
}

const SHOWN = 100;

export function SkippedRecordsPanel({ records, onExport, exporting = false, intro = 'These records could not be used, so they will not be screened.' }: SkippedRecordsPanelProps) {
  return (
    <section className="skipped-panel" aria-label="Skipped records">
      <div className="skipped-panel__head">{intro}</div>
      <div className="skipped-panel__scroll">
        <table className="skipped-panel__table">
          <thead>
            <tr>
              <th>File</th>
              <th>Record</th>
              <th>Missing</th>
              <th>Title</th>
            </tr>
          </thead>
          <tbody>
            {records.slice(0, SHOWN).map((r, i) => {
              const title = recordText(r.title).trim();
              const meta = [r.author, r.year, r.doi]
                .map((v) => recordText(v).trim())
                .filter(Boolean)
                .join(' · ');
              return (
                <tr key={i}>
                  <td className="skipped-panel__file">{r.source_file}</td>
                  <td>{r.position === null || r.position === undefined ? '' : Number(r.position).toLocaleString('en-GB')}</td>
                  <td>
                    <StatusPill tone="warn">{skipLabel(r.reason)}</StatusPill>
                  </td>
                  <td className="skipped-panel__title">
                    {title ? <span title={title}>{title}</span> : <span className="skipped-panel__untitled">No title. Fix this in your file if you want to use this record.</span>}
                    {meta ? <div className="skipped-panel__meta">{meta}</div> : null}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <div className="skipped-panel__foot">
        {records.length > SHOWN ? (
          <span>
            Showing {SHOWN} of {records.length.toLocaleString('en-GB')}. Export for the full list.
          </span>
        ) : (
          <span />
        )}
        <Button size="xs" variant="default" loading={exporting} onClick={onExport}>
          Export CSV
        </Button>
      </div>
    </section>
  );
}
