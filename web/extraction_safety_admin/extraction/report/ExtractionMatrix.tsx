// Every field against every paper, each cell dotted by how well its value is backed.
import { TextInput } from '@mantine/core';
import { useMemo } from 'react';

import { dotClass, DOT_LEGEND, fieldLabel, type ExtractionPaper } from './evidence';
import { cellText, matrixFields, paperHeading } from './report-model';

export interface ExtractionMatrixProps {
  papers: readonly ExtractionPaper[];
  fieldLabels?: Record<string, string> | null;
  filter: string;
  onFilter: (text: string) => void;
  onCell: (paperId: string, field: string) => void;
}

export function ExtractionMatrix({ papers, fieldLabels, filter, onFilter, onCell }: ExtractionMatrixProps) {
  const fields = useMemo(() => matrixFields(papers, fieldLabels, filter), [papers, fieldLabels, filter]);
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
            {fields.map((key) => {
              const label = fieldLabel(key, fieldLabels);
              return (
                <tr key={key}>
                  <th scope="row" title={key}>
                    {label}
                  </th>
                  {papers.map((p) => {
                    const text = cellText(p.fields?.[key]);
                    return (
                      <td key={p.paper_id} title={text.full}>
                        <button
                          type="button"
                          className="xr-matrix__cell"
                          aria-label={`Show evidence for ${label} in ${p.study_key || p.paper_id}`}
                          onClick={() => onCell(p.paper_id, key)}
                        >
                          <span className={`xr-dot ${dotClass(p, key)}`} aria-hidden />
                          {text.shown || '—'}
                        </button>
                      </td>
                    );
                  })}
                </tr>
              );
            })}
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
