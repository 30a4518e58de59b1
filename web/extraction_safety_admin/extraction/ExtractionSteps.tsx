// The set-up of an extraction: Documents, Form, Pilot and Full run, with the footer that moves
// between them and starts the run.
import { Alert, Badge, Card, Loader, Stack, Table, Text, Title, Tooltip } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';

import { ApiError, errorMessage } from '../../shell/kit/api/client';
import { runExtraction } from './extraction-calls';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { StepTracker } from '../../shell/kit/components/StepTracker/StepTracker';
import { ConfirmAndContinue } from '../../workspace';
import { useShowCredits } from '../../workspace';
import { ExtractionFormEditor, type SaveHandle } from './ExtractionFormEditor';
import { PdfIcon, PilotStep } from './PilotStep';
import { formatCount, initialStep, isLocked, plural, type ExtractionState } from './records';
import { ReportCriteriaCard } from './ReportCriteriaCard';

export const START_POLL_MS = 4000;
export const APPROVE_FIRST = 'Approve the report criteria first.';
const STEP_NAMES = ['Documents', 'Form', 'Pilot', 'Full run'];
const REMOVED_TIP = 'The original PDF passed its 14-day window, so this paper cannot be extracted.';

export interface ExtractionStepsProps {
  state: ExtractionState;
  onChanged: () => void;
}

/** What the footer offers on a step. */
export function stepFooter(
  step: number,
  state: ExtractionState,
  flags: { starting: boolean; started: boolean; dirty: boolean },
  showCredits: boolean,
): { canContinue: boolean; canGoBack: boolean; label: string; hint: string | null } {
  const locked = isLocked(state);
  const blocked = locked || flags.started;
  const formReady = state.form !== null && state.form_status === 'ready';
  let canContinue = false;
  let hint: string | null = null;
  if (!blocked) {
    if (step === 0) canContinue = state.documents.length > 0;
    else if (step === 1) {
      canContinue = formReady && state.report_criteria_approved;
      if (formReady && !state.report_criteria_approved) hint = APPROVE_FIRST;
    } else if (step === 2) canContinue = true;
    else canContinue = state.form_hash !== null && state.can_edit && !flags.starting;
  }
  const n = state.documents.length;
  const label =
    step === 3
      ? flags.starting || flags.started
        ? 'Starting…'
        : `Extract all ${formatCount(n)} papers${showCredits ? ` (${formatCount(state.credits_to_run)} credits)` : ''}`
      : step === 1 && flags.dirty
        ? 'Save and Continue'
        : 'Confirm and Continue';
  return { canContinue, canGoBack: step > 0 && !flags.starting && !flags.started && !locked, label, hint };
}

export function ExtractionSteps({ state, onChanged }: ExtractionStepsProps) {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const [step, setStep] = useState(() => initialStep(state));
  const [error, setError] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [started, setStarted] = useState(false);
  const [dirty, setDirty] = useState(false);
  const saveHandle: SaveHandle = useRef(null);
  const locked = isLocked(state);

  const reload = useRef(onChanged);
  reload.current = onChanged;
  useEffect(() => {
    if (!started) return;
    const timer = setInterval(() => reload.current(), START_POLL_MS);
    return () => clearInterval(timer);
  }, [started]);

  const startRun = async () => {
    if (!state.form_hash) return;
    setStarting(true);
    setError(null);
    try {
      await runExtraction(await getAccessToken(), state.job.id, state.form_hash);
      bus().emit('credits_changed', undefined);
      bus().emit('job_submitted', { job_id: state.job.id });
      setStarted(true);
      onChanged();
    } catch (e) {
      if (e instanceof ApiError && e.status === 409 && e.code === 'criteria_unapproved') setError(APPROVE_FIRST);
      else if (e instanceof ApiError && e.status === 409 && /already running/i.test(e.message)) {
        setStarted(true);
        onChanged();
      } else setError(errorMessage(e, 'The extraction could not start.'));
    } finally {
      setStarting(false);
    }
  };

  const footer = stepFooter(step, state, { starting, started, dirty }, showCredits);
  const onContinue = async () => {
    if (!footer.canContinue) return;
    if (step === 1 && dirty && saveHandle.current) {
      const ok = await saveHandle.current();
      if (!ok) return;
    }
    if (step === 3) {
      await startRun();
      return;
    }
    setError(null);
    setStep((s) => Math.min(3, s + 1));
  };
  const onDirty = useCallback((d: boolean) => setDirty(d), []);

  const n = state.documents.length;
  const pilotCount = state.documents.filter((d) => d.is_pilot).length;

  return (
    <div className="extraction-steps">
      <StepTracker active={step} num_steps={4} step_names={STEP_NAMES} />
      {locked && (
        <Alert color="blue" title="Run in progress">
          The form, papers and pilot stay locked until this finishes.
        </Alert>
      )}
      {error && <Alert color="red">{error}</Alert>}

      {step === 0 && (
        <Stack gap="sm">
          <div>
            <Title order={4}>
              {formatCount(n)} {plural(n, 'paper')} to extract
            </Title>
            <Text size="sm" c="dimmed">
              {state.source ? 'These are the included PDFs from the screening this extraction came from.' : 'These are the PDFs you uploaded.'}
            </Text>
          </div>
          <Card withBorder radius="md" padding={0}>
            <Table className="extraction-table" verticalSpacing="xs">
              <Table.Tbody>
                {state.documents.map((d) => (
                  <Table.Tr key={d.id}>
                    <Table.Td>
                      <div className="extraction-doc-title">
                        <PdfIcon />
                        <span>{d.title || d.paper_id}</span>
                      </div>
                    </Table.Td>
                    <Table.Td w={100}>{d.n_pages === null ? '—' : `${formatCount(d.n_pages)} pages`}</Table.Td>
                    <Table.Td w={120}>
                      {d.pdf_available ? (
                        <Badge color="green" variant="light">
                          stored
                        </Badge>
                      ) : (
                        <Tooltip label={REMOVED_TIP} multiline w={260}>
                          <Badge color="gray" variant="light">
                            PDF removed
                          </Badge>
                        </Tooltip>
                      )}
                    </Table.Td>
                  </Table.Tr>
                ))}
              </Table.Tbody>
            </Table>
          </Card>
        </Stack>
      )}

      {step === 1 && (
        <Stack gap="md">
          <ReportCriteriaCard key={state.job.id} state={state} onChanged={onChanged} busy={locked} />
          <ExtractionFormEditor key={`${state.form_hash ?? ''}|${state.form_status}`} state={state} onChanged={onChanged} onDirtyChange={onDirty} saveHandle={saveHandle} />
        </Stack>
      )}

      {step === 2 && <PilotStep state={state} onChanged={onChanged} onSkip={() => setStep(3)} />}

      {step === 3 && (
        <Stack gap="md">
          {(starting || started) && (
            <Alert color="blue" title="Starting the extraction" icon={<Loader size="xs" />}>
              Your papers are queued. Live progress appears here in a moment.
            </Alert>
          )}
          <Title order={4}>
            Full run · all {formatCount(n)} {plural(n, 'paper')}
          </Title>
          {pilotCount > 0 && (
            <Text size="sm">
              The pilot covered {formatCount(pilotCount)} of them. This run does the rest and writes the report. Papers already extracted under this form aren't charged again.
            </Text>
          )}
          <Card withBorder radius="md" padding="md">
            <div className="extraction-figures">
              <Figure label="Papers" value={formatCount(n)} />
              <Figure label="Fields per paper" value={formatCount(state.form?.fields?.length ?? 0)} />
              {showCredits && <Figure label="Credits" value={formatCount(state.credits_to_run)} />}
            </div>
            {showCredits && state.floor_applied && (
              <Text size="sm" c="dimmed" mt="sm">
                Under 50 credits of work, so the 50-credit minimum applies.
              </Text>
            )}
          </Card>
          <Text size="sm" c="dimmed">
            Papers already extracted under this form aren't charged again. Every value links to its quote in the PDF.
          </Text>
        </Stack>
      )}

      {footer.hint && (
        <Text size="sm" c="orange">
          {footer.hint}
        </Text>
      )}
      <ConfirmAndContinue
        onBack={() => setStep((s) => Math.max(0, s - 1))}
        backDisabled={!footer.canGoBack}
        onConfirm={() => void onContinue()}
        label={footer.label}
        disabled={!footer.canContinue}
      />
    </div>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="extraction-figure">
      <div className="extraction-figure__label">{label}</div>
      <div className="extraction-figure__value">{value}</div>
    </div>
  );
}
