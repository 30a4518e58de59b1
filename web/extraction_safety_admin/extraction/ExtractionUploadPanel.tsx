// The "Data extraction" task: upload PDFs, name the set and say what to pull out; or start from a
// finished full-text screening instead.
import { Anchor, Button, Card, Group, Loader, Stack, Text, Textarea, TextInput, Title, Tooltip } from '@mantine/core';
import { useCallback, useEffect, useState } from 'react';

import { createExtraction, listJobs, startExtractionFromJob } from './extraction-calls';
import { LoadFailed, reasonWithServiceText } from '../../shell/kit/components/LoadFailed';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { notifyError } from '../../shell/kit/notices/notify';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { PdfUpload } from '../../shell/kit/upload/PdfUpload';
import type { UploadState, UploadUpdate } from '../../shell/kit/upload/upload-model';
import { PatientDataLine } from '../../workspace';
import { extractionBlockReason, type Job } from '../../workspace';
import { useShowCredits } from '../../workspace';
import { briefTooShort, EXTRACTION_PROFILE, finishedScreenings, jobsOf, projectLine, uploadBody, uploadButtonLabel, uploadReady, type UploadForm } from './start-model';
import './extraction.css';

export interface ExtractionUploadPanelProps {
  onStarted: (newJobId: string) => void;
  onStartFullText: () => void;
  /** The patient-data answer; absent when the flow did not ask. */
  containsPhi?: boolean;
  onChangePhi: () => void;
  /** The panel holds something the user would lose by leaving. */
  onDraftChange?: (started: boolean) => void;
}

export function ExtractionUploadPanel({ onStarted, onStartFullText, containsPhi, onChangePhi, onDraftChange }: ExtractionUploadPanelProps) {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const [uploads, setUploads] = useState<UploadState>({ docs: [] });
  const [form, setForm] = useState<UploadForm>({ title: '', question: '', brief: '' });
  const [picking, setPicking] = useState(false);
  const [sending, setSending] = useState(false);

  const onUploads: UploadUpdate = useCallback((change) => setUploads((s) => change(s)), []);
  const started = uploads.docs.length > 0 || form.title !== '' || form.question !== '' || form.brief !== '';
  useEffect(() => onDraftChange?.(started), [started, onDraftChange]);

  const submit = async () => {
    setSending(true);
    try {
      const answer = (await createExtraction(await getAccessToken(), uploadBody(uploads.docs, form, containsPhi))) as { job_id: string };
      bus().emit('job_submitted', { job_id: answer.job_id });
      onStarted(answer.job_id);
    } catch (error) {
      notifyError('Data extraction', error, 'We could not start this extraction.');
    } finally {
      setSending(false);
    }
  };

  if (picking) {
    return (
      <Stack gap="md" className="extraction-start">
        <Anchor component="button" type="button" onClick={() => setPicking(false)} className="extraction-start__back">
          ← Upload PDFs instead
        </Anchor>
        <FinishedProjectPicker onStarted={onStarted} onStartFullText={onStartFullText} />
      </Stack>
    );
  }

  const set = (name: keyof UploadForm) => (value: string) => setForm((f) => ({ ...f, [name]: value }));
  return (
    <Stack gap="md" className="extraction-start">
      <div>
        <Title order={3}>Extract data from your papers</Title>
        <Text size="sm" c="dimmed">
          Drop in the PDFs and say what you want pulled out. Every value links to its quote in the PDF.
        </Text>
      </div>
      {containsPhi !== undefined && <PatientDataLine value={containsPhi ? 'yes' : 'no'} onChange={onChangePhi} />}
      <PdfUpload state={uploads} onChange={onUploads} profile={EXTRACTION_PROFILE} containsPhi={containsPhi} showCredits={showCredits} />
      <Card withBorder radius="md" padding="lg">
        <Stack gap="sm">
          <TextInput
            label="What is this set of papers about?"
            description="Used as the title of the report."
            placeholder="Biosimilar switching in inflammatory arthritis"
            required
            value={form.title}
            onChange={(e) => set('title')(e.currentTarget.value)}
          />
          <TextInput
            label="Your question"
            description="Optional. The one thing you want these papers to answer."
            placeholder="How often do patients switch back to the originator?"
            value={form.question}
            onChange={(e) => set('question')(e.currentTarget.value)}
          />
          <Textarea
            label="What should we pull out of each paper?"
            description="Describe the columns you'd build by hand, as concretely as you can."
            placeholder="Study design, country, number of patients who transitioned, how many switched back and over what follow-up, the reasons given, and whether the study was randomised."
            required
            autosize
            minRows={4}
            maxRows={10}
            value={form.brief}
            error={briefTooShort(form.brief) ? 'A sentence or two, please.' : undefined}
            onChange={(e) => set('brief')(e.currentTarget.value)}
          />
          <Text size="xs" c="dimmed">
            We draft a form from your description before anything is charged. You can edit it and try it on a few papers first. PDFs are stored for 14 days.
          </Text>
        </Stack>
      </Card>
      <Group justify="space-between">
        <Anchor component="button" type="button" size="sm" onClick={() => setPicking(true)}>
          Extract from a finished project instead
        </Anchor>
        <Button onClick={() => void submit()} loading={sending} disabled={!uploadReady(uploads.docs, form)}>
          {uploadButtonLabel(uploads.docs)}
        </Button>
      </Group>
    </Stack>
  );
}

export interface FinishedProjectPickerProps {
  onStarted: (newJobId: string) => void;
  onStartFullText: () => void;
}

export function FinishedProjectPicker({ onStarted, onStartFullText }: FinishedProjectPickerProps) {
  const { getAccessToken } = useSession();
  const [jobs, setJobs] = useState<Job[] | null>(null);
  const [error, setError] = useState<unknown>(null);
  const [startingId, setStartingId] = useState<string | null>(null);

  // A failed list stays failed, its notice busy, until a new answer comes.
  const load = useCallback(async () => {
    try {
      setJobs(finishedScreenings(jobsOf(await listJobs(await getAccessToken(), { limit: 200, offset: 0, scope: 'mine' }))));
      setError(null);
    } catch (e) {
      setError(e ?? new Error('no answer'));
    }
  }, [getAccessToken]);
  useEffect(() => {
    void load();
  }, [load]);

  const start = async (job: Job) => {
    setStartingId(job.id);
    try {
      const answer = (await startExtractionFromJob(await getAccessToken(), job.id)) as { job_id: string };
      bus().emit('job_submitted', { job_id: answer.job_id });
      onStarted(answer.job_id);
    } catch (e) {
      notifyError('Data extraction', e, 'We could not start data extraction.');
    } finally {
      setStartingId(null);
    }
  };

  return (
    <Stack gap="md">
      <div>
        <Title order={3}>Which project should we extract from?</Title>
        <Text size="sm" c="dimmed">
          Data extraction reads the PDFs of a finished full-text screening. Pick the project, then choose the fields to pull out.
        </Text>
      </div>
      {error !== null ? <LoadFailed title="We could not load your projects." error={error} reason={reasonWithServiceText(error)} stale={jobs !== null} onRetry={load} /> : null}
      {error !== null && jobs === null ? null : jobs === null ? (
        <Group gap="xs" py="md">
          <Loader size="sm" />
          <Text size="sm" c="dimmed">
            Loading your finished projects…
          </Text>
        </Group>
      ) : jobs.length === 0 && error === null ? (
        <Card withBorder radius="md" padding="lg" className="extraction-empty">
          <Text size="sm" c="dimmed" mb="sm">
            You have no finished full-text screenings yet. Extraction reads the PDFs one of those has already taken in, so start there first.
          </Text>
          <Button variant="light" onClick={onStartFullText}>
            Start a full-text screening
          </Button>
        </Card>
      ) : (
        <div className="extraction-projects">
          {jobs.map((job) => {
            const reason = extractionBlockReason(job);
            return (
              <Card key={job.id} withBorder radius="md" padding="md" className="extraction-project">
                <Text fw={600}>{job.full_text_screening_job?.review_title || 'Untitled project'}</Text>
                <Text size="sm" c="dimmed" mb="sm">
                  {projectLine(job)}
                </Text>
                <Tooltip label={reason ?? ''} disabled={reason === null} multiline w={280}>
                  <span className="extraction-project__action">
                    <Button size="xs" onClick={() => void start(job)} disabled={reason !== null || startingId !== null} loading={startingId === job.id}>
                      Extract data
                    </Button>
                  </span>
                </Tooltip>
              </Card>
            );
          })}
        </div>
      )}
    </Stack>
  );
}
