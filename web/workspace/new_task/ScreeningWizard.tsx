// The "New task" pane: the task picker, then the set-up of the chosen task. A screening has its
// own three steps ending in one submission; a rerun or follow-on first loads the job's set-up.
import { Button, Loader, Text } from '@mantine/core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Link, useSearchParams } from 'react-router';

import { getJobSetup } from './screening-calls';
import { errorMessage } from '../../shell/kit/api/client';
import { useProfile } from '../../shell/kit/session/use-profile';
import { isDesktop } from '../../shell/kit/desktop/bridge';
import { bus } from '../../shell/kit/events/event-dispatcher';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { authSettings } from '../../shell/kit/settings';
import { prefersReducedMotion } from '../../shell/kit/theme/motion';
import { StepTracker } from '../../shell/kit/components/StepTracker/StepTracker';
import { WorkspaceHelp } from '../../shell/kit/components/WorkspaceHelp/WorkspaceHelp';
import { reviewLinkAccount, vaultLinkReviews } from '../../shell/kit/desktop/vault';
import { PdfUpload } from '../../shell/kit/upload/PdfUpload';
import { FULL_TEXT_PROFILE, type UploadState, type UploadUpdate } from '../../shell/kit/upload/upload-model';
import { AbstractUploadStep } from '../new_screening/records/AbstractUploadStep';
import { emptyUploadState, type AbstractUploadState } from '../new_screening/records/record-set';
import { useWorkspacePlugins } from '../plugins';
import { useShowCredits } from '../projects/useRefreshOnVisible';
import type { ResultsKind } from '../url-state';
import type { ScreeningLaunch } from './launch';
import { greetingName, type PhiAnswer, type TaskMode } from './picker-model';
import { dropDraft, keepDraft, keptDraft } from './draft-store';
import { submitScreening, type SubmitDeps } from './submit';
import { useStepHeadingFocus } from './step-focus';
import { TaskPicker } from './TaskPicker';
import {
  abstractsBody,
  contextLine,
  criteriaComplete,
  figures,
  fullTextsBody,
  launchRefusal,
  leadText,
  linkedItemIds,
  lockedDropNotice,
  NO_FACTS,
  prefillFromSetup,
  rerunBody,
  uploadComplete,
  type Criteria,
  type JobSetup,
  type LaunchFacts,
  type ReasonDetail,
} from './wizard-model';
import { CriteriaEntry, ReviewSummary, SubmissionConfirmation, SubmitDialog, ConfirmAndContinue } from './WizardSteps';

export const SWAP_MS = 420;

type View = 'select' | 'leaving' | 'wizard' | 'returning';

export interface ScreeningWizardProps {
  launch: ScreeningLaunch | null;
  active: boolean;
  onSubmitted: () => void;
  onDraftChange: (started: boolean) => void;
  onOpenMonitor: () => void;
  onBackToProjects: () => void;
  /** Shows a project created by a plugged-in task set-up. */
  onOpenProject?: (jobId: string, kind: ResultsKind) => void;
  /** The submission's service and desktop calls; replaceable in tests. */
  submitDeps?: Partial<SubmitDeps>;
}

const notify = (type: 'success' | 'info' | 'error', title: string, message: string) => bus().emit('notification', { type, title, message });

const EMPTY_CRITERIA: Criteria = { title: '', question: '', inclusion: [], exclusion: [] };

function launchMode(launch: ScreeningLaunch | null): TaskMode | null {
  if (!launch) return null;
  if (launch.kind === 'vault') return launch.content === 'abstract' ? 'abstract' : 'full_text';
  return launch.kind === 'full_text_follow_on' ? 'full_text' : null;
}

export function ScreeningWizard({ launch, active, onSubmitted, onDraftChange, onOpenMonitor, onBackToProjects, onOpenProject, submitDeps }: ScreeningWizardProps) {
  const plugins = useWorkspacePlugins();
  const [params, setParams] = useSearchParams();
  const profile = useProfile();
  const session = useSession();
  const { getAccessToken } = session;
  const showCredits = useShowCredits();

  const owner = session.user?.sub ?? '';
  // A set-up left by the browser's Back comes back as it was.
  const [kept] = useState(() => keptDraft(owner, launch));
  const [view, setView] = useState<View>(launch || kept ? 'wizard' : 'select');
  const [mode, setMode] = useState<TaskMode | null>(() => kept?.mode ?? launchMode(launch));
  const [dismissed, setDismissed] = useState(kept?.dismissed ?? false);
  const [ready, setReady] = useState(!launch || launch.kind === 'vault' || kept !== null);
  const [step, setStep] = useState(kept?.step ?? 0);
  const [records, setRecords] = useState<AbstractUploadState>(() => kept?.records ?? { ...emptyUploadState });
  const [pdfs, setPdfs] = useState<UploadState>(() => kept?.pdfs ?? { docs: [] });
  const [criteria, setCriteria] = useState<Criteria>(kept?.criteria ?? EMPTY_CRITERIA);
  const [reasonDetail, setReasonDetail] = useState<ReasonDetail>(kept?.reasonDetail ?? 'short');
  const [living, setLiving] = useState(kept?.living ?? false);
  const [submitted, setSubmitted] = useState(false);
  const [facts, setFacts] = useState<LaunchFacts>(kept?.facts ?? NO_FACTS);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [sending, setSending] = useState(false);
  const [pickerKey, setPickerKey] = useState(0);
  const sendingRef = useRef(false);
  const vaultTaken = useRef(kept?.vaultTaken ?? false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const wizardBox = useRef<HTMLDivElement>(null);
  useStepHeadingFocus(step, wizardBox);

  const phiParam = params.get('phi');
  const phi: PhiAnswer = phiParam === 'yes' || phiParam === 'no' ? phiParam : null;
  const setPhi = (answer: 'yes' | 'no') =>
    setParams(
      (current) => {
        const next = new URLSearchParams(current);
        next.set('phi', answer);
        return next;
      },
      { replace: true },
    );

  const liveLaunch = dismissed ? null : launch;
  const phiAsked = profile.organizationPhiEnabled && !facts.rerun && !facts.followOn && liveLaunch?.kind !== 'rerun' && liveLaunch?.kind !== 'full_text_follow_on';

  useEffect(() => {
    onDraftChange(mode !== null && !submitted);
  }, [mode, submitted, onDraftChange]);
  // A screening's set-up is kept from its first choice to its submission; a plugged-in task keeps its own.
  useEffect(() => {
    if (submitted || (mode !== 'abstract' && mode !== 'full_text')) {
      dropDraft(owner);
      return;
    }
    keepDraft(owner, { launch, dismissed, mode, step, records, pdfs, criteria, reasonDetail, living, facts, vaultTaken: vaultTaken.current });
  }, [owner, launch, dismissed, mode, step, records, pdfs, criteria, reasonDetail, living, facts, submitted]);
  useEffect(
    () => () => {
      clearTimeout(timer.current);
      onDraftChange(false);
    },
    [onDraftChange],
  );

  const reset = useCallback(() => {
    setMode(null);
    setStep(0);
    setRecords({ ...emptyUploadState });
    setPdfs({ docs: [] });
    setReasonDetail('short');
    setDismissed(true);
    setFacts(NO_FACTS);
    setReady(true);
    setView('select');
  }, []);

  const leaveTask = useCallback(() => {
    clearTimeout(timer.current);
    // A fresh picker, so a card still marked as opening does not lock the others.
    setPickerKey((n) => n + 1);
    if (prefersReducedMotion() || view === 'select') {
      reset();
      return;
    }
    setView('returning');
    timer.current = setTimeout(reset, SWAP_MS);
  }, [view, reset]);

  const chooseTask = (next: TaskMode) => {
    if (phiAsked && phi === null) return;
    setMode(next);
    clearTimeout(timer.current);
    if (prefersReducedMotion()) {
      setView('wizard');
      return;
    }
    setView('leaving');
    timer.current = setTimeout(() => setView('wizard'), SWAP_MS);
  };

  // A rerun or follow-on loads the job's set-up; an answer after the wizard went away is dropped.
  useEffect(() => {
    if (!launch || launch.kind === 'vault' || kept) return undefined;
    let current = true;
    const kind = launch.kind;
    const id = kind === 'rerun' ? launch.jobId : launch.sourceJobId;
    const refuse = (title: string, message: string) => {
      notify('error', title, message);
      setDismissed(true);
      setMode(null);
      setReady(true);
      setView('select');
    };
    (async () => {
      try {
        const setup = (await getJobSetup(await getAccessToken(), id)) as JobSetup;
        if (!current) return;
        const refusal = launchRefusal(kind, setup);
        if (refusal) {
          refuse(refusal.title, refusal.message);
          return;
        }
        const fill = prefillFromSetup(kind, id, setup);
        setMode(fill.mode);
        setStep(fill.step);
        setCriteria(fill.criteria);
        setReasonDetail(fill.reasonDetail);
        setFacts(fill.facts);
        if (fill.records) setRecords(fill.records);
        if (fill.pdfs) setPdfs(fill.pdfs);
        setReady(true);
      } catch (error) {
        if (current) refuse("Couldn't open this screening", errorMessage(error, 'Please try again from the dashboard.'));
      }
    })();
    return () => {
      current = false;
    };
    // The page remounts the wizard for every new launch, so this runs once.
  }, [launch, kept, getAccessToken]);

  const updatePdfs: UploadUpdate = useCallback((change) => setPdfs(change), []);
  const onLockedAttempt = () => {
    const n = lockedDropNotice(facts);
    notify('info', n.title, n.message);
  };

  const screening = mode === 'abstract' || mode === 'full_text' ? mode : null;
  const fig = screening ? figures(screening, facts, records, pdfs) : null;

  const submit = async () => {
    if (!screening || sendingRef.current) return;
    sendingRef.current = true;
    setSending(true);
    const options = { criteria, reasonDetail, living, phiAsked, phi, facts };
    const kind = facts.rerun ? 'rerun' : screening;
    const body = facts.rerun ? rerunBody(screening, options) : screening === 'abstract' ? abstractsBody(records, options) : fullTextsBody(pdfs, options);
    const subject = session.isAuthenticated ? session.user?.sub : undefined;
    const deps: SubmitDeps = {
      getToken: () => session.getAccessToken(),
      ...(isDesktop() && subject ? { linkReviews: vaultLinkReviews, account: reviewLinkAccount(authSettings.domain, subject) } : {}),
      ...submitDeps,
    };
    try {
      const outcome = await submitScreening({ kind, body, jobId: facts.jobId, title: criteria.title, linkIds: linkedItemIds(screening, records, pdfs) }, deps);
      setDialogOpen(false);
      if (outcome.ok) {
        setSubmitted(true);
        onSubmitted();
      }
    } finally {
      sendingRef.current = false;
      setSending(false);
    }
  };

  // A plugged-in task is submitted once its project exists; the page then renews the flow.
  const openStartedProject = (jobId: string, kind: ResultsKind) => {
    setSubmitted(true);
    onSubmitted();
    onOpenProject?.(jobId, kind);
  };

  const pickerShown = !liveLaunch && (view === 'select' || view === 'leaving' || view === 'returning');
  const taskShown = (mode !== null || !ready) && (liveLaunch !== null || view !== 'select');
  const paneClass = (pane: 'picker' | 'task') => {
    if (view === 'leaving') return pane === 'picker' ? 'workspace-pane workspace-pane--exit' : 'workspace-pane workspace-pane--enter';
    if (view === 'returning') return pane === 'picker' ? 'workspace-pane workspace-pane--return-enter' : 'workspace-pane workspace-pane--return-exit';
    return 'workspace-pane';
  };

  const vaultIds = liveLaunch?.kind === 'vault' ? liveLaunch.itemIds : undefined;
  const stepComplete = !screening ? false : step === 0 ? uploadComplete(screening, facts, records, pdfs) : step === 1 ? criteriaComplete(criteria) : true;

  const renderTask = () => {
    if (!ready) {
      return (
        <div style={{ display: 'grid', placeItems: 'center', minHeight: 240 }}>
          <Loader data-testid="setup-loader" aria-label="Loading the screening" />
        </div>
      );
    }
    const Plugged = mode === 'pv' || mode === 'extraction' ? plugins.taskViews[mode] : undefined;
    if (!screening && Plugged) {
      return (
        <Plugged
          active={active}
          phi={phi}
          phiAsked={phiAsked}
          onLeave={leaveTask}
          onBackToProjects={onBackToProjects}
          onOpenProject={openStartedProject}
          onDraftChange={onDraftChange}
        />
      );
    }
    if (!screening) {
      return (
        <div className="screening-wizard">
          <div className="screening-wizard__top">
            <Button variant="subtle" leftSection={<span aria-hidden>←</span>} onClick={leaveTask} disabled={view === 'returning'}>
              Choose a different type
            </Button>
            <WorkspaceHelp topic={mode === 'extraction' ? 'data-extraction' : 'getting-started'} />
          </div>
        </div>
      );
    }
    const help = screening === 'full_text' ? 'full-text-screening' : step === 1 ? 'criteria-and-reasons' : 'uploading-records';
    const line = liveLaunch && !submitted ? contextLine(liveLaunch.kind, liveLaunch.kind === 'vault' ? liveLaunch.content : null, facts) : null;
    const primary = step === 2 ? (facts.rerun ? 'Rerun screening' : 'Submit screening') : 'Confirm and continue';
    const phiLine = phiAsked ? { value: phi, onChange: leaveTask } : null;
    return (
      <div className="screening-wizard" ref={wizardBox}>
        <div className="screening-wizard__top">
          {submitted ? (
            <Button variant="subtle" leftSection={<span aria-hidden>←</span>} onClick={onBackToProjects}>
              Projects
            </Button>
          ) : (
            <Button variant="subtle" leftSection={<span aria-hidden>←</span>} onClick={leaveTask}>
              {liveLaunch ? 'Cancel' : 'Choose a different task'}
            </Button>
          )}
          <WorkspaceHelp topic={help} />
        </div>
        {line && (
          <Text size="sm" c="dimmed" data-testid="launch-context">
            {line}
          </Text>
        )}
        <StepTracker active={submitted ? 3 : step} num_steps={3} step_names={['Upload', 'Criteria', 'Review']} />
        {submitted && fig ? (
          <SubmissionConfirmation
            mode={screening}
            rerun={facts.rerun}
            figures={fig}
            fileName={records.sources.length > 1 ? records.sources.map((s) => s.name).join(', ') : records.fileName || records.sources[0]?.name || ''}
            inclusion={criteria.inclusion.length}
            exclusion={criteria.exclusion.length}
            duplicates={records.numDuplicatesRemoved}
            dropped={records.numRowsDropped}
            onProjects={onBackToProjects}
          />
        ) : (
          <>
            {step === 0 && screening === 'full_text' && (
              <PdfUpload
                state={pdfs}
                onChange={updatePdfs}
                profile={FULL_TEXT_PROFILE}
                initialVaultIds={vaultIds}
                containsPhi={phiAsked && phi !== null ? phi === 'yes' : undefined}
                locked={facts.rerun}
                savedCount={facts.rerun ? facts.rerunCount : undefined}
                onLockedAttempt={onLockedAttempt}
                showCredits={showCredits}
              />
            )}
            {step === 0 && screening === 'abstract' && (
              <AbstractUploadStep
                uploadState={records}
                onUploadChange={setRecords}
                initialVaultIds={vaultTaken.current ? undefined : vaultIds}
                onInitialVaultConsumed={() => {
                  vaultTaken.current = true;
                }}
                active={active}
                locked={facts.rerun}
                lockedTotal={facts.rerun ? facts.rerunCount : undefined}
                onLockedAttempt={onLockedAttempt}
                containsPhi={phiAsked && phi !== null ? phi === 'yes' : undefined}
              />
            )}
            {step === 1 && <CriteriaEntry criteria={criteria} onChange={setCriteria} />}
            {step === 2 && fig && (
              <ReviewSummary
                mode={screening}
                count={fig.count}
                records={records}
                pdfs={pdfs}
                criteria={criteria}
                showCredits={showCredits}
                onJump={setStep}
                onBack={() => setStep(1)}
                phiLine={phiLine}
                living={facts.rerun ? null : living}
                onLiving={setLiving}
                reasonDetail={screening === 'abstract' ? reasonDetail : null}
                onReasonDetail={setReasonDetail}
              />
            )}
            <ConfirmAndContinue
              onBack={() => (step === 0 ? leaveTask() : setStep(step - 1))}
              onConfirm={() => (step === 2 ? setDialogOpen(true) : setStep(step + 1))}
              label={primary}
              disabled={!stepComplete}
            />
          </>
        )}
        <Text size="xs" c="dimmed">
          By using this service, you agree to our <Link to="/terms">Terms</Link>.
        </Text>
        {fig && (
          <SubmitDialog
            opened={dialogOpen}
            sending={sending}
            mode={screening}
            facts={facts}
            lead={leadText(fig, criteria.title, facts, showCredits)}
            reasonDetail={reasonDetail}
            onReasonDetail={setReasonDetail}
            onCancel={() => setDialogOpen(false)}
            onSubmit={() => void submit()}
          />
        )}
      </div>
    );
  };

  const firstName = greetingName(profile.credits?.first_name, session.user?.name, session.user?.email);
  return (
    <div className="new-task-stage">
      {pickerShown && (
        <div className={paneClass('picker')} data-wizard-pane="picker">
          <TaskPicker
            key={pickerKey}
            firstName={firstName}
            accountLoading={profile.loading}
            askPhi={profile.organizationPhiEnabled}
            phi={phi}
            onPhiChange={setPhi}
            onBack={onBackToProjects}
            onSelect={chooseTask}
            onOpenMonitor={onOpenMonitor}
            showCredits={showCredits}
          />
        </div>
      )}
      {taskShown && (
        <div className={paneClass('task')} data-wizard-pane="task">
          {renderTask()}
        </div>
      )}
    </div>
  );
}
