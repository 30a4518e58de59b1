// The drug-safety check set-up: the drug and its papers, the criteria, then a review with the
// price. Everything stays in memory until "Start check".
import { Button, Text, TextInput } from '@mantine/core';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link } from 'react-router';

import { notifyError } from '../../shell/kit/notices/notify';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { StepTracker } from '../../shell/kit/components/StepTracker/StepTracker';
import { WorkspaceHelp } from '../../shell/kit/components/WorkspaceHelp/WorkspaceHelp';
import { PdfUpload, type ExtraDocumentChannel } from '../../shell/kit/upload/PdfUpload';
import type { UploadState, UploadUpdate } from '../../shell/kit/upload/upload-model';
import type { PhiAnswer } from '../../workspace';
import { PatientDataLine } from '../../workspace';
import { ConfirmAndContinue } from '../../workspace';
import { useShowCredits } from '../../workspace';
import { STANDARD_SUMMARY } from './criteria-model';
import type { Id } from '../../shell/kit/api/paths';
import type { UploadSlot } from '../../shell/kit/upload/upload-calls';
import { confirmPvUploads, createCheck, requestPvUploadSlots } from './pv-calls';
import { checkPricing, isTextDocument, pvUploadSummary, TEXT_DOCUMENT_CAPTION, TEXT_DOCUMENT_MAX_BYTES, uploadPvDocuments } from './pv-intake';
import { defaultSettings, type PvSettings } from './pv-model';
import { PvCriteriaEditor } from './PvCriteriaEditor';
import { checkRequest, confirmEnabled, confirmLabel, papersLine, priceText, productLines, ruleLines, START_FAILED, STEP_NAMES, STEP_TEXTS, type WizardStep } from './wizard-model';
import './safety.css';

export const TEXT_EXTENSIONS = ['.xml', '.txt', '.docx', '.html', '.htm', '.md', '.markdown', '.rtf'];

// PDFs take the drug-safety slots too; the service reads their pages itself.
export const PV_UPLOAD_CALLS = {
  requestSlots: async (token: string, files: ReadonlyArray<{ filename: string; size_bytes: number }>, containsPhi?: boolean) => {
    const answer = await requestPvUploadSlots(token, files, containsPhi);
    return { uploads: (answer?.uploads ?? []) as UploadSlot[] };
  },
  confirm: (token: string, ids: readonly Id[]) => confirmPvUploads(token, ids.map(String)),
};

export interface PvSetupWizardProps {
  /** The patient-data answer of the new-task flow; null when it did not ask. */
  phi: PhiAnswer;
  onBack: () => void;
  onChangePhi: () => void;
  onStarted: (jobId: string) => void;
  /** Tells the page whether there is a set-up worth warning about. */
  onDraftChange?: (started: boolean) => void;
}

const Pencil = () => (
  <svg width={14} height={14} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M4 20h4L19 9l-4-4L4 16z" />
    <path d="M14 6l4 4" />
  </svg>
);

function ReviewRow({ heading, onEdit, children }: { heading: string; onEdit?: () => void; children: React.ReactNode }) {
  return (
    <div className="pv-review__row">
      <div className="pv-review__body">
        <span className="pv-review__heading">{heading}</span>
        {children}
      </div>
      {onEdit ? (
        <Button variant="outline" size="xs" leftSection={<Pencil />} aria-label={`Edit ${heading.toLowerCase()}`} onClick={onEdit}>
          Edit
        </Button>
      ) : null}
    </div>
  );
}

/** The uploader's channel for text documents, sent with the drug-safety calls. */
export function pvDocumentChannel(tokenSource: () => Promise<string>, containsPhi: boolean | undefined): ExtraDocumentChannel {
  return {
    accepts: isTextDocument,
    maxBytes: TEXT_DOCUMENT_MAX_BYTES,
    caption: TEXT_DOCUMENT_CAPTION,
    extensions: TEXT_EXTENSIONS,
    upload: (entries, update) =>
      uploadPvDocuments(entries, (localId, patch) => update((s) => ({ docs: s.docs.map((d) => (d.localId === localId ? { ...d, ...patch } : d)) })), tokenSource, containsPhi),
  };
}

export function PvSetupWizard({ phi, onBack, onChangePhi, onStarted, onDraftChange }: PvSetupWizardProps) {
  const { getAccessToken } = useSession();
  const showCredits = useShowCredits();
  const [step, setStep] = useState<WizardStep>(0);
  const [drug, setDrug] = useState('');
  const [docs, setDocs] = useState<UploadState>({ docs: [] });
  const [settings, setSettings] = useState<PvSettings>(defaultSettings);
  const [starting, setStarting] = useState(false);
  const startingRef = useRef(false);
  const containsPhi = phi === null ? undefined : phi === 'yes';

  const [started, setStarted] = useState(false);
  const updateDocs: UploadUpdate = useCallback((change) => setDocs(change), []);
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const channel = useMemo(() => pvDocumentChannel(() => tokenRef.current(), containsPhi), [containsPhi]);

  const summary = pvUploadSummary(docs.docs);
  const trimmed = drug.trim();
  const enabled = confirmEnabled(step, drug, summary, settings, starting);
  const hasDraft = !started && (trimmed !== '' || docs.docs.length > 0);
  const draftChange = useRef(onDraftChange);
  draftChange.current = onDraftChange;
  useEffect(() => {
    draftChange.current?.(hasDraft);
  }, [hasDraft]);

  const start = async () => {
    if (startingRef.current) return;
    startingRef.current = true;
    setStarting(true);
    try {
      const answer = await createCheck(await getAccessToken(), checkRequest(drug, summary, settings, containsPhi));
      setStarted(true);
      draftChange.current?.(false);
      onStarted(answer.job_id);
    } catch (error) {
      notifyError('Pharmacovigilance', error, START_FAILED);
    } finally {
      startingRef.current = false;
      setStarting(false);
    }
  };

  const confirm = () => {
    if (!enabled) return;
    if (step === 2) void start();
    else setStep((s) => (s + 1) as WizardStep);
  };
  const back = () => {
    if (step === 0) onBack();
    else setStep((s) => (s - 1) as WizardStep);
  };

  const price = priceText(summary.pages, summary.credits);
  const text = STEP_TEXTS[step]!;

  return (
    <div className="pv-wizard" data-testid="pv-wizard">
      <div className="pv-wizard__top">
        <Button variant="subtle" leftSection={<span aria-hidden>←</span>} onClick={onBack}>
          Choose a different task
        </Button>
        <WorkspaceHelp topic="getting-started" />
      </div>
      <h2 className="pv-wizard__heading">{text.heading}</h2>
      <p className="pv-wizard__lead">{text.lead}</p>
      <StepTracker active={step} num_steps={3} step_names={STEP_NAMES} />
      <div className="pv-wizard__card">
        {step === 0 ? (
          <>
            {phi !== null ? <PatientDataLine value={phi} onChange={onChangePhi} /> : null}
            <TextInput
              required
              label="Target drug"
              description="The drug whose adverse events you are watching for."
              placeholder="Adalimumab"
              value={drug}
              onChange={(e) => setDrug(e.currentTarget.value)}
            />
            <PdfUpload
              state={docs}
              onChange={updateDocs}
              profile={checkPricing}
              containsPhi={containsPhi}
              compact
              showCredits={showCredits}
              extra={channel}
              uploadCalls={PV_UPLOAD_CALLS}
            />
          </>
        ) : null}
        {step === 1 ? <PvCriteriaEditor settings={settings} onChange={setSettings} drug={trimmed} /> : null}
        {step === 2 ? (
          <>
            <div className="pv-review">
              <ReviewRow heading="Drug and papers" onEdit={() => setStep(0)}>
                <Text fw={700}>{trimmed}</Text>
                <Text size="sm">{papersLine(summary)}</Text>
              </ReviewRow>
              <ReviewRow heading="Standard criteria">
                <Text size="sm">{STANDARD_SUMMARY}</Text>
              </ReviewRow>
              <ReviewRow heading="Your product" onEdit={() => setStep(1)}>
                {productLines(settings).map((line) => (
                  <Text size="sm" key={line}>
                    {line}
                  </Text>
                ))}
              </ReviewRow>
              <ReviewRow heading="Your rules" onEdit={() => setStep(1)}>
                {ruleLines(settings).map((line, i) => (
                  <Text size="sm" className="pv-review__clamp" key={i}>
                    {line}
                  </Text>
                ))}
              </ReviewRow>
            </div>
            {showCredits ? (
              <div className="pv-price" data-testid="pv-price">
                <Text fw={700} size="lg">
                  {price.credits}
                </Text>
                <Text size="sm">{price.note}</Text>
              </div>
            ) : null}
          </>
        ) : null}
      </div>
      <ConfirmAndContinue onBack={back} onConfirm={confirm} label={confirmLabel(step, starting)} disabled={!enabled} />
      <p className="pv-wizard__terms">
        By using this service, you agree to our <Link to="/terms">Terms</Link>.
      </p>
    </div>
  );
}
