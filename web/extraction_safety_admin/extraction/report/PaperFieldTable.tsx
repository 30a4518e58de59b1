// All fields of one paper with their value, source, evidence badges and a way to the PDF.
import { Badge, Button, Group, Text, Tooltip } from '@mantine/core';

import { evidenceBadges, evidenceOf, fieldLabel, type ExtractionPaper } from '../../../shell/kit/evidence';

export interface PaperFieldTableProps {
  paper: ExtractionPaper | null | undefined;
  fieldLabels?: Record<string, string> | null;
  onShow: (field: string) => void;
}

export function PaperFieldTable({ paper, fieldLabels, onShow }: PaperFieldTableProps) {
  const entries = Object.entries(paper?.fields ?? {});
  if (!paper || entries.length === 0) {
    return (
      <Text size="sm" c="dimmed">
        No extraction for this paper yet.
      </Text>
    );
  }
  return (
    <div className="xr-fields__scroll">
      <table className="xr-fields">
        <thead>
          <tr>
            <th>Field</th>
            <th>Value</th>
            <th>Source</th>
            <th>Evidence</th>
            <th aria-label="Actions" />
          </tr>
        </thead>
        <tbody>
          {entries.map(([key, value]) => {
            const ev = evidenceOf(paper, key);
            const page = ev.page === null ? '' : `p.${ev.page}`;
            return (
              <tr key={key}>
                <td>
                  <Text size="sm" fw={700} title={key}>
                    {fieldLabel(key, fieldLabels)}
                  </Text>
                </td>
                <td>{value?.value ?? ''}</td>
                <td>
                  <Text size="sm" c="dimmed">
                    {value?.source_type || 'text'}
                  </Text>
                </td>
                <td>
                  <Group gap={4}>
                    {evidenceBadges(paper, key, value).map((b) => (
                      <Tooltip key={b.label} label={b.hint} w={240} multiline withArrow>
                        <Badge size="sm" variant="light" color={b.color === 'grey' ? 'gray' : b.color}>
                          {b.label}
                        </Badge>
                      </Tooltip>
                    ))}
                  </Group>
                </td>
                <td>
                  {ev.kind === 'located' || ev.kind === 'weak' ? (
                    <Button size="compact-xs" variant="light" onClick={() => onShow(key)}>
                      {`Show ${page}`.trim()}
                    </Button>
                  ) : ev.kind === 'page-only' ? (
                    <Button size="compact-xs" variant="default" onClick={() => onShow(key)}>
                      {`Open ${page}`.trim()}
                    </Button>
                  ) : (
                    '—'
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
