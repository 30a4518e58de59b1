// Trying the saved form on a few ticked papers before the full run, with each pilot paper's
// values and quotes so the user can judge the form.
import { Alert, Badge, Button, Card, Checkbox, Group, Stack, Table, Text, Title, Tooltip } from '@mantine/core';
import { useEffect, useState } from 'react';

import { errorMessage } from '../../shell/kit/api/client';
import { getExtractionDocument, runExtractionPilot } from './extraction-calls';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { useShowCredits } from '../../workspace';
import { pilotModel, togglePick } from './pilot-model';
import { formatCount, isLocked, plural, type DocumentDetail, type ExtractionDocument, type ExtractionState } from './records';

export interface PilotStepProps {
  state: ExtractionState;
  onChanged: () => void;
  onSkip: () => void;
}

export const STALE_TIP = 'The form changed after this paper was extracted, so its values are from the old form.';

const label = (d: ExtractionDocument) => d.study_key || d.title || d.paper_id;

export function PilotStep({ state, onChanged, onSkip }: PilotStepProps) {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const locked = isLocked(state);
  const [picks, setPicks] = useState<string[]>(() => state.documents.slice(0, Math.min(state.pilot_size, state.documents.length)).map((d) => d.id));
  const [error, setError] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [results, setResults] = useState<Record<string, DocumentDetail>>({});
  const m = pilotModel(state, picks);

  // Each poll brings new documents; the results load again only when the finished pilot papers change.
  const completedKey = state.documents
    .filter((d) => d.is_pilot && d.status === 'complete')
    .map((d) => d.id)
    .join('\n');
  useEffect(() => {
    if (completedKey === '') return;
    const completed = completedKey.split('\n');
    let live = true;
    void (async () => {
      try {
        const token = await getAccessToken();
        const found: Record<string, DocumentDetail> = {};
        for (const id of completed) {
          found[id] = (await getExtractionDocument(token, state.job.id, id)) as DocumentDetail;
          if (!live) return;
        }
        if (live) setResults(found);
      } catch {
        // the previous results stay
      }
    })();
    return () => {
      live = false;
    };
  }, [completedKey, state.job.id, getAccessToken]);

  const run = async () => {
    setStarting(true);
    setError(null);
    try {
      await runExtractionPilot(await getAccessToken(), state.job.id, picks);
      bus().emit('credits_changed', undefined);
      bus().emit('job_submitted', { job_id: state.job.id });
      onChanged();
    } catch (e) {
      setError(errorMessage(e, 'The pilot could not start.'));
    } finally {
      setStarting(false);
    }
  };

  const pilotDocs = state.documents.filter((d) => d.is_pilot);
  const n = m.papers;

  return (
    <Stack gap="md">
      {error && <Alert color="red">{error}</Alert>}
      <Title order={4}>{m.heading}</Title>
      <Alert color="blue" variant="light">
        {m.note}
      </Alert>
      {m.finished && (
        <Alert color="green" variant="light">
          {m.finishedNote}
        </Alert>
      )}
      <Text size="sm">
        {formatCount(picks.length)} of {formatCount(m.mostPicks)} picked for the pilot
        {picks.length >= m.mostPicks && m.mostPicks > 0 ? '. Untick one to swap it for another paper.' : ''}
      </Text>
      <Card withBorder radius="md" padding={0}>
        <Table className="extraction-table" verticalSpacing="xs">
          <Table.Tbody>
            {state.documents.map((d) => {
              const picked = picks.includes(d.id);
              return (
                <Table.Tr key={d.id} className={!picked && picks.length > 0 ? 'is-dim' : undefined}>
                  <Table.Td w={40}>
                    <Checkbox
                      aria-label={`Include ${d.title || d.paper_id} in the pilot`}
                      checked={picked}
                      disabled={!state.can_edit || locked || (!picked && picks.length >= m.mostPicks)}
                      onChange={() => setPicks((p) => togglePick(p, d.id, m.mostPicks, state.documents))}
                    />
                  </Table.Td>
                  <Table.Td>
                    <div className="extraction-doc-title">
                      <PdfIcon />
                      <span>{label(d)}</span>
                    </div>
                  </Table.Td>
                  <Table.Td w={100}>{d.n_pages === null ? '—' : `${formatCount(d.n_pages)} pages`}</Table.Td>
                  <Table.Td w={160}>
                    <Group gap={4}>
                      {picked && <Badge variant="light">in pilot</Badge>}
                      {d.stale && (
                        <Tooltip label={STALE_TIP} multiline w={260}>
                          <Badge variant="light" color="yellow">
                            out of date
                          </Badge>
                        </Tooltip>
                      )}
                    </Group>
                  </Table.Td>
                </Table.Tr>
              );
            })}
          </Table.Tbody>
        </Table>
      </Card>
      {state.can_edit && (
        <Group>
          <Button variant={m.coversAll ? 'light' : 'filled'} disabled={picks.length === 0 || locked} loading={starting} onClick={() => void run()}>
            Run the pilot on {formatCount(picks.length)} {plural(picks.length, 'paper')}
            {showCredits ? ` · ${formatCount(m.price.credits)} credits` : ''}
          </Button>
          <Button variant={m.coversAll ? 'filled' : 'default'} disabled={locked} onClick={onSkip}>
            Skip pilot · run all {formatCount(n)}
          </Button>
        </Group>
      )}
      {showCredits && m.price.minimumApplies && (
        <Text size="sm" c="dimmed">
          Under 50 credits of work, so the 50-credit minimum applies.
        </Text>
      )}
      {showCredits && !m.coversAll && (
        <Text size="sm" c="dimmed">
          Piloting costs nothing extra if you keep the form. <b>{formatCount(m.price.total)}</b> credits total either way. Changing the form after the pilot re-extracts those
          papers for another {formatCount(m.price.credits)} credits.
        </Text>
      )}
      {pilotDocs.map((d) => (
        <PilotPaper key={d.id} doc={d} detail={results[d.id]} />
      ))}
    </Stack>
  );
}

function PilotPaper({ doc, detail }: { doc: ExtractionDocument; detail: DocumentDetail | undefined }) {
  const entries = detail ? Object.entries(detail.fields ?? {}) : [];
  return (
    <Card withBorder radius="md" padding="md" data-pilot-paper={doc.id}>
      <Group gap="xs" mb="xs">
        <Badge variant="filled">pilot</Badge>
        <Text fw={600}>{label(doc)}</Text>
      </Group>
      {doc.status === 'failed' ? (
        <Text size="sm" c="red">
          {doc.error_message || 'Pilot extraction failed.'}
        </Text>
      ) : entries.length > 0 ? (
        <Table className="extraction-table" striped>
          <Table.Thead>
            <Table.Tr>
              <Table.Th>Field</Table.Th>
              <Table.Th>Value</Table.Th>
              <Table.Th>Quote</Table.Th>
              <Table.Th>Status</Table.Th>
            </Table.Tr>
          </Table.Thead>
          <Table.Tbody>
            {entries.map(([key, v]) => (
              <Table.Tr key={key}>
                <Table.Td>{key}</Table.Td>
                <Table.Td>{String(v?.value ?? '')}</Table.Td>
                <Table.Td>
                  <Tooltip label={v?.quote ?? ''} multiline w={360} disabled={!v?.quote}>
                    <span className="extraction-quote">{v?.quote ?? ''}</span>
                  </Tooltip>
                </Table.Td>
                <Table.Td>
                  {v?.quote_in_paper === false ? (
                    <Badge color="red" variant="light">
                      quote unverified
                    </Badge>
                  ) : (
                    <Badge color="gray" variant="light">
                      {v?.source_type || 'text'}
                    </Badge>
                  )}
                </Table.Td>
              </Table.Tr>
            ))}
          </Table.Tbody>
        </Table>
      ) : (
        <Text size="sm" c="dimmed">
          {doc.status === 'complete' ? 'Pilot extraction finished.' : doc.status}
        </Text>
      )}
    </Card>
  );
}

export function PdfIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" className="extraction-pdf-icon">
      <path d="M3 1.5h6.5L13 5v9.5H3z" fill="none" stroke="currentColor" strokeWidth="1.2" />
      <path d="M9.5 1.5V5H13" fill="none" stroke="currentColor" strokeWidth="1.2" />
      <text x="4" y="12.5" fontSize="4.5" fontWeight="700" fill="#c92a2a">
        PDF
      </text>
    </svg>
  );
}
