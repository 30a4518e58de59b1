import { Alert, Button, Loader, Stack, Stepper, Text, Title } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { useCallback, useEffect, useRef, useState, type DragEvent } from 'react';

import { getContractDocumentFile, getContractDocumentLink, getContractDocuments, getSeats } from '../org/org-calls';
import { getOnboardingDocumentFile, getOnboardingDocumentLink, removeOnboardingDocument, submitOnboarding, uploadOnboardingDocument } from './setup-calls';
import { ApiError } from '../../kit/api/client';
import { DocumentList } from '../../kit/components/DocumentList';
import { LoadFailed } from '../../kit/components/LoadFailed';
import { DocumentViewer, type DocumentBytes } from '../../kit/components/DocumentViewer';
import { notifyError, notifySuccess } from '../../kit/notices/notify';
import { useLiveReload } from '../../kit/events/useLiveReload';
import type { OrgSeats } from '../org';
import { StepTracker } from '../../kit/components/StepTracker';
import { ActivePanel, BillingForm } from './BillingForm';
import { isDocumentLink } from './links';
import { MAX_DOCUMENTS, STEP_NAMES, activeStep, planDrop, splitFiles, type Onboarding, type OnboardingDocument } from './setup-rules';

type TokenSource = () => Promise<string>;

const SEATS_EVENTS = ['credits_changed', 'org_changed', 'membership_changed'] as const;

function Steps({ active }: { active: number }) {
  const narrow = useMediaQuery('(max-width: 48em)');
  if (narrow) {
    return (
      <Stepper active={active} orientation="vertical" color="var(--tertiary-color)" size="sm">
        {STEP_NAMES.map((name) => (
          <Stepper.Step key={name} label={name} />
        ))}
      </Stepper>
    );
  }
  return <StepTracker active={active} num_steps={STEP_NAMES.length} step_names={STEP_NAMES} />;
}

/** Opens a stored document's link in a new window, only where such links are expected to point. */
async function openLink(fetchLink: () => Promise<{ url: string }>) {
  try {
    const { url } = await fetchLink();
    if (!isDocumentLink(url)) throw new Error('unexpected document link');
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch (error) {
    notifyError("Couldn't open document", error, 'Please try again.');
  }
}

function Documents({
  documents,
  email,
  deletingId,
  onDelete,
  fetchLink,
  fetchFile,
}: {
  documents: OnboardingDocument[];
  email: string | null;
  deletingId?: string | null;
  onDelete?: (document: OnboardingDocument) => void;
  fetchLink: (document: OnboardingDocument) => Promise<{ url: string }>;
  fetchFile: (document: OnboardingDocument) => Promise<DocumentBytes>;
}) {
  const [viewing, setViewing] = useState<OnboardingDocument | null>(null);
  return (
    <>
      <DocumentList
        documents={documents}
        currentEmail={email}
        deletingId={deletingId}
        onView={setViewing}
        onDownload={(document) => void openLink(() => fetchLink(document))}
        onDelete={onDelete}
      />
      <DocumentViewer
        opened={viewing !== null}
        onClose={() => setViewing(null)}
        filename={viewing?.original_filename ?? ''}
        load={() => (viewing ? fetchFile(viewing) : Promise.reject(new Error('no document')))}
      />
    </>
  );
}

/** The organisation's billing state, loaded again after bursts of the events that change it. */
function useSeats(getAccessToken: TokenSource, enabled: boolean) {
  const [seats, setSeats] = useState<OrgSeats | null>(null);
  const [state, setState] = useState<'loading' | 'ready' | 'forbidden' | 'failed'>('loading');
  const [failure, setFailure] = useState<unknown>(null);
  const load = useCallback(async () => {
    try {
      const token = await getAccessToken();
      setSeats((await getSeats(token)) as OrgSeats);
      setState('ready');
    } catch (error) {
      setFailure(error);
      setState(error instanceof ApiError && error.status === 403 ? 'forbidden' : 'failed');
    }
  }, [getAccessToken]);
  useEffect(() => {
    if (enabled) void load();
  }, [enabled, load]);
  useLiveReload(enabled ? SEATS_EVENTS : [], () => void load(), 300);
  return { seats, state, failure, reload: load };
}

function BillingState({ seats, state, failure, reload, getAccessToken }: ReturnType<typeof useSeats> & { getAccessToken: TokenSource }) {
  if (state === 'loading') return <Loader size="sm" aria-label="Loading your billing details" />;
  if (state === 'forbidden') return <Text>Your organization is set up. Its admin was invited.</Text>;
  const form = seats ? seats.awaiting_billing ? <BillingForm seats={seats} getAccessToken={getAccessToken} /> : <ActivePanel seats={seats} /> : null;
  if (state === 'failed') {
    return (
      <>
        <LoadFailed title="Couldn't load your billing details." error={failure} stale={seats !== null} onRetry={reload} />
        {form}
      </>
    );
  }
  return form;
}

export interface SetupCardProps {
  onboarding: Onboarding;
  invitationOpen: boolean | undefined;
  email: string | null;
  getAccessToken: TokenSource;
  onChange: (next: Onboarding) => void;
}

export function SetupCard({ onboarding, invitationOpen, email, getAccessToken, onChange }: SetupCardProps) {
  const completed = onboarding.status === 'completed';
  const billingVisible = completed && invitationOpen === false;
  const seatsState = useSeats(getAccessToken, billingVisible);
  const [documents, setDocuments] = useState(onboarding.documents ?? []);
  const [uploading, setUploading] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [dragging, setDragging] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const full = documents.length >= MAX_DOCUMENTS;
  const dropDisabled = full || uploading;

  useEffect(() => setDocuments(onboarding.documents ?? []), [onboarding.documents]);

  async function drop(files: File[]) {
    setMessage(null);
    const { accepted, refused } = splitFiles(files);
    const plan = planDrop(accepted, refused, documents.length);
    setMessage(plan.message);
    if (plan.upload.length === 0) return;
    let token: string;
    try {
      token = await getAccessToken();
    } catch {
      notifyError('Upload failed', null, 'Your session expired. Sign in again.');
      return;
    }
    setUploading(true);
    for (const file of plan.upload) {
      try {
        const added = (await uploadOnboardingDocument(token, onboarding.id, file, file.name)) as OnboardingDocument;
        setDocuments((list) => [...list, added]);
      } catch (error) {
        notifyError('Upload failed', error, `Couldn't upload ${file.name}.`);
      }
    }
    setUploading(false);
  }

  async function remove(document: OnboardingDocument) {
    setDeletingId(document.id);
    try {
      const token = await getAccessToken();
      await removeOnboardingDocument(token, onboarding.id, document.id);
      setDocuments((list) => list.filter((item) => item.id !== document.id));
    } catch (error) {
      notifyError("Couldn't remove document", error, 'Please try again.');
    } finally {
      setDeletingId(null);
    }
  }

  async function submit() {
    setSubmitting(true);
    try {
      const token = await getAccessToken();
      const next = (await submitOnboarding(token, onboarding.id)) as Onboarding;
      onChange(next);
      notifySuccess('Submitted for review', "We'll email you once your organization is ready.");
    } catch (error) {
      notifyError("Couldn't submit", error, 'Please try again.');
    } finally {
      setSubmitting(false);
    }
  }

  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    setDragging(false);
    if (!dropDisabled) void drop([...event.dataTransfer.files]);
  };

  return (
    <section className="setup-card" data-onboarding-id={onboarding.id} data-status={onboarding.status}>
      <Title order={2}>{onboarding.organization_name}</Title>
      <Steps active={activeStep(onboarding, invitationOpen, seatsState.seats)} />
      {!completed && (
        <>
          <div
            className="setup-drop"
            role="button"
            tabIndex={dropDisabled ? -1 : 0}
            aria-disabled={dropDisabled || undefined}
            aria-busy={uploading || undefined}
            data-dragging={dragging || undefined}
            onClick={() => !dropDisabled && input.current?.click()}
            onKeyDown={(event) => {
              if (!dropDisabled && (event.key === 'Enter' || event.key === ' ')) input.current?.click();
            }}
            onDragOver={(event) => {
              event.preventDefault();
              setDragging(true);
            }}
            onDragLeave={() => setDragging(false)}
            onDrop={onDrop}
          >
            {uploading ? <Loader size="sm" aria-label="Uploading" /> : null}
            <Text>{full ? "You've reached the 10-document limit." : 'Drop the signed agreement here, or click to choose a PDF.'}</Text>
            <input
              ref={input}
              type="file"
              accept="application/pdf"
              multiple
              hidden
              data-setup-file=""
              disabled={dropDisabled}
              onChange={(event) => {
                const files = [...(event.currentTarget.files ?? [])];
                event.currentTarget.value = '';
                void drop(files);
              }}
            />
          </div>
          {message && (
            <Text c="red" size="sm" data-drop-message="">
              {message}
            </Text>
          )}
        </>
      )}
      <Documents
        documents={documents}
        email={email}
        deletingId={deletingId}
        onDelete={completed ? undefined : (document) => void remove(document)}
        fetchLink={async (document) => getOnboardingDocumentLink(await getAccessToken(), onboarding.id, document.id)}
        fetchFile={async (document) => getOnboardingDocumentFile(await getAccessToken(), onboarding.id, document.id)}
      />
      {onboarding.status === 'invited' && (
        <Button size="lg" disabled={documents.length === 0} loading={submitting} onClick={() => void submit()} style={{ alignSelf: 'flex-start' }}>
          Submit for review
        </Button>
      )}
      {onboarding.status === 'submitted' && (
        <Stack gap="sm" align="flex-start">
          <Alert color="blue">We're reviewing your documents. We'll email you when your organization is ready.</Alert>
          <Button variant="outline" disabled={documents.length === 0} loading={submitting} onClick={() => void submit()}>
            Submit again
          </Button>
        </Stack>
      )}
      {completed && invitationOpen !== false && <Text>Your organization is ready. Accept the invitation above, then add billing here.</Text>}
      {billingVisible && <BillingState {...seatsState} getAccessToken={getAccessToken} />}
    </section>
  );
}

export function ActivationCard({ name, getAccessToken }: { name: string | null; getAccessToken: TokenSource }) {
  const [documents, setDocuments] = useState<OnboardingDocument[]>([]);
  const [seats, setSeats] = useState<OrgSeats | null>(null);
  const [state, setState] = useState<'loading' | 'ready' | 'failed'>('loading');
  const [failure, setFailure] = useState<unknown>(null);
  const load = useCallback(async () => {
    try {
      const token = await getAccessToken();
      const [docs, record] = await Promise.all([
        (getContractDocuments(token) as Promise<{ documents?: OnboardingDocument[] }>).catch(() => ({ documents: [] })),
        getSeats(token) as Promise<OrgSeats>,
      ]);
      setDocuments(docs?.documents ?? []);
      setSeats(record);
      setState('ready');
    } catch (error) {
      setFailure(error);
      setState('failed');
    }
  }, [getAccessToken]);
  useEffect(() => {
    void load();
  }, [load]);
  useLiveReload(SEATS_EVENTS, () => void load(), 300);

  if (state === 'loading') return <Loader size="sm" aria-label="Loading your organization" />;
  if (state === 'failed' || !seats) {
    return (
      <section className="setup-card">
        <LoadFailed title="Couldn't load your organization's activation details." error={failure} onRetry={load} />
      </section>
    );
  }
  const title = name || 'your organization';
  return (
    <section className="setup-card" data-activation="">
      <Title order={2}>{seats.awaiting_billing || seats.first_payment_pending ? `Activate ${title}` : title}</Title>
      <Documents
        documents={documents}
        email={null}
        fetchLink={async (document) => getContractDocumentLink(await getAccessToken(), document.id)}
        fetchFile={async (document) => getContractDocumentFile(await getAccessToken(), document.id)}
      />
      {seats.awaiting_billing ? <BillingForm seats={seats} getAccessToken={getAccessToken} /> : <ActivePanel seats={seats} />}
    </section>
  );
}
