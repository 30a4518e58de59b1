// Every field against every paper, each cell dotted by how well its value is backed.
import { TextInput } from '@mantine/core';
import { memo, useDeferredValue, useMemo } from 'react';

import { dotClass, DOT_LEGEND, fieldLabel, type ExtractionPaper } from '../../../shell/kit/evidence';
import { cellText, matrixFields, paperHeading } from './report-model';

export interface ExtractionMatrixProps {
  papers: readonly ExtractionPaper[];
  fieldLabels?: Record<string, string> | null;
  filter: string;
  onFilter: (text: string) => void;
  onCell: (paperId: string, field: string) => void;
}

interface MatrixRowProps {
  field: string;
  label: string;
  papers: readonly ExtractionPaper[];
  onCell: (paperId: string, field: string) => void;
}

// One field against every paper. A keystroke in the filter that keeps a row leaves it as drawn.
const MatrixRow = memo(function MatrixRow({ field, label, papers, onCell }: MatrixRowProps) {
  return (
    <tr>
      <th scope="row" title={field}>
        {label}
      </th>
      {papers.map((p) => {
        const text = cellText(p.fields?.[field]);
        return (
          <td key={p.paper_id} title={text.full}>
            <button type="button" className="xr-matrix__cell" aria-label={`Show evidence for ${label} in ${p.study_key || p.paper_id}`} onClick={() => onCell(p.paper_id, field)}>
              <span className={`xr-dot ${dotClass(p, field)}`} aria-hidden />
              {text.shown || '—'}
            </button>
          </td>
        );
      })}
    </tr>
  );
});

export function ExtractionMatrix({ papers, fieldLabels, filter, onFilter, onCell }: ExtractionMatrixProps) {
  // The box shows each key at once; the rows follow when there is time for them.
  const shownFilter = useDeferredValue(filter);
  const fields = useMemo(() => matrixFields(papers, fieldLabels, shownFilter), [papers, fieldLabels, shownFilter]);
  return (
    <div className="xr-matrix">
      <TextInput
        size="xs"
        placeholder="Filter fields and values"
        aria-label="Filter the extraction matrix"
        value={filter}
        onChange={(e) => onFilter(e.currentTarget.value)}
        mb="xs"
        maw={320}
      />
      <div className="xr-matrix__scroll">
        <table className="xr-matrix__table">
          <thead>
            <tr>
              <th className="xr-matrix__corner">Field</th>
              {papers.map((p, i) => (
                <th key={p.paper_id} title={p.paper_id}>
                  {paperHeading(p, i)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {fields.map((key) => (
              <MatrixRow key={key} field={key} label={fieldLabel(key, fieldLabels)} papers={papers} onCell={onCell} />
            ))}
          </tbody>
        </table>
      </div>
      <div className="xr-legend">
        {DOT_LEGEND.map((d) => (
          <span key={d.dot}>
            <span className={`xr-dot ${d.dot}`} aria-hidden /> {d.label}
          </span>
        ))}
        <span>≈ calculated; may not be selectable as text. Click any cell to see the source.</span>
      </div>
    </div>
  );
}
