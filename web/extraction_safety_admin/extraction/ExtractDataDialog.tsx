// "Extract data" from a finished full-text screening: pick up to 80 of its included PDFs within
// the service's page limit; the new job's id goes to the caller.
import { Alert, Button, Checkbox, Group, Loader, Modal, ScrollArea, Stack, Text } from '@mantine/core';
import { useEffect, useState } from 'react';

import { ApiError, errorMessage } from '../../shell/kit/api/client';
import { getFullTextResults } from '../../workspace';
import { startExtractionFromJob } from './extraction-calls';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { useShowCredits } from '../../workspace';
import { documentLabel, firstSelection, includedDocuments, MAX_PAPERS, overLimitText, pageLimitOf, selectionOf, summaryLine, toggle, type FullTextDocument } from './start-model';
import './extraction.css';

export interface ExtractDataDialogProps {
  opened: boolean;
  onClose: () => void;
  /** The finished full-text screening to extract from. */
  jobId: string;
  onStarted: (newJobId: string) => void;
}

const message = (error: unknown, fallback: string) => (error instanceof ApiError ? error.message : errorMessage(error, fallback));

export function ExtractDataDialog({ opened, onClose, jobId, onStarted }: ExtractDataDialogProps) {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const [docs, setDocs] = useState<FullTextDocument[]>([]);
  const [selected, setSelected] = useState<string[]>([]);
  const [limit, setLimit] = useState(1000);
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [startError, setStartError] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);

  useEffect(() => {
    if (!opened) return;
    let live = true;
    setLoading(true);
    setLoadError(null);
    setStartError(null);
    void (async () => {
      try {
        const answer = await getFullTextResults(await getAccessToken(), jobId, { limit: 500, offset: 0, include_reasoning: false });
        if (!live) return;
        const included = includedDocuments(answer);
        setDocs(included);
        setSelected(firstSelection(included));
        setLimit(pageLimitOf(answer));
      } catch (error) {
        if (!live) return;
        setDocs([]);
        setSelected([]);
        setLoadError(message(error, 'We could not load the included PDFs.'));
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [opened, jobId, getAccessToken]);

  const s = selectionOf(docs, selected, limit);

  const start = async () => {
    setStarting(true);
    setStartError(null);
    try {
      const answer = (await startExtractionFromJob(await getAccessToken(), jobId, selected)) as { job_id: string };
      bus().emit('job_submitted', { job_id: answer.job_id });
      onStarted(answer.job_id);
      onClose();
    } catch (error) {
      setStartError(message(error, 'We could not start data extraction.'));
    } finally {
      setStarting(false);
    }
  };

  return (
    <Modal opened={opened} onClose={onClose} title="Extract data" size="lg" centered>
      <Stack gap="sm">
        <Text size="sm">
          We'll draft an extraction form, then extract the papers you select. PDFs stay available for 14 more days.
          {showCredits ? ' Credits are charged only when you run the pilot or full extraction.' : ''}
        </Text>
        {loading ? (
          <Group gap="xs" py="md">
            <Loader size="sm" />
            <Text size="sm" c="dimmed">
              Loading the included PDFs…
            </Text>
          </Group>
        ) : loadError ? (
          <Alert color="red">{loadError}</Alert>
        ) : docs.length === 0 ? (
          <Text size="sm" c="dimmed">
            No included PDFs are still available.
          </Text>
        ) : (
          <>
            <ScrollArea h={280} className="extract-dialog__list" type="auto">
              <Stack gap={6} p="xs">
                {docs.map((d) => {
                  const ticked = selected.includes(d.id);
                  return (
                    <Checkbox
                      key={d.id}
                      label={documentLabel(d, showCredits)}
                      checked={ticked}
                      disabled={!ticked && selected.length >= MAX_PAPERS}
                      onChange={() => setSelected((current) => toggle(current, d.id, docs))}
                    />
                  );
                })}
              </Stack>
            </ScrollArea>
            <Text size="sm" fw={500} data-testid="extract-summary">
              {summaryLine(s, showCredits)}
            </Text>
            {s.overLimit && <Alert color="red">{overLimitText(s.pages, limit)}</Alert>}
          </>
        )}
        {startError && <Alert color="red">{startError}</Alert>}
        <Group justify="flex-end">
          <Button variant="default" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={() => void start()} loading={starting} disabled={s.count === 0 || s.overLimit || loading}>
            Start extraction setup
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
