// Deleting an organisation: what it will do, three confirmations, then five seconds' wait.
import { Alert, Anchor, Button, Checkbox, Group, List, Loader, Modal, Stack, Stepper, Text, TextInput, Textarea } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { useEffect, useRef, useState } from 'react';

import { adminDeleteOrganisation, adminDeletionPreview } from './admin-calls';
import { errorMessage } from '../../shell/kit/api/client';
import { seatRoleLabel } from '../../shell/account';
import { LoadFailed, reasonWithServiceText } from '../../shell/kit/components/LoadFailed';
import type { TokenGetter } from './calls';
import { consequenceLines, deletedToast, nameConfirmed, phraseConfirmed, reasonValid, type DeletionPreview } from './deletion-model';
import type { PlatformOrg } from './org-model';

const COUNTDOWN = 5;

export function DeletionWizard({ org, onClose, token, onDeleted }: { org: PlatformOrg | null; onClose: () => void; token: TokenGetter; onDeleted: (message: string) => void }) {
  const narrow = useMediaQuery('(max-width: 48em)') ?? false;
  const [step, setStep] = useState(0);
  const [preview, setPreview] = useState<DeletionPreview | null>(null);
  const [loading, setLoading] = useState(false);
  const [previewError, setPreviewError] = useState<unknown>(null);
  // Moved on by "Try again": the same preview once more, keeping what was ticked and typed.
  const [attempt, setAttempt] = useState(0);
  const [showMembers, setShowMembers] = useState(false);
  const [understood, setUnderstood] = useState(false);
  const [name, setName] = useState('');
  const [phrase, setPhrase] = useState('');
  const [reason, setReason] = useState('');
  const [countdown, setCountdown] = useState(COUNTDOWN);
  const [deleting, setDeleting] = useState(false);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const openFor = useRef<string | null>(null);
  const orgId = org?.id ?? null;

  // Each opening starts again from the review.
  useEffect(() => {
    openFor.current = orgId;
    setStep(0);
    setShowMembers(false);
    setUnderstood(false);
    setName('');
    setPhrase('');
    setReason('');
    setCountdown(COUNTDOWN);
    setDeleteError(null);
  }, [orgId]);

  // With a fresh preview each time.
  useEffect(() => {
    setPreview(null);
    setPreviewError(null);
    if (!orgId) return;
    setLoading(true);
    void (async () => {
      try {
        const reply = (await adminDeletionPreview(await token(), orgId)) as DeletionPreview;
        if (openFor.current === orgId) setPreview(reply);
      } catch (error) {
        if (openFor.current === orgId) setPreviewError(error ?? new Error('no answer'));
      } finally {
        if (openFor.current === orgId) setLoading(false);
      }
    })();
  }, [orgId, token, attempt]);

  // Entering the last step counts down again from five.
  useEffect(() => {
    if (step !== 2) return;
    setCountdown(COUNTDOWN);
    const timer = setInterval(() => setCountdown((n) => (n > 0 ? n - 1 : 0)), 1000);
    return () => clearInterval(timer);
  }, [step]);

  if (!org) return null;
  const shownName = preview?.name ?? org.name;
  const reviewOk = preview !== null && !preview.is_active && understood && previewError === null && !loading;
  const confirmOk = nameConfirmed(name, org.name) && phraseConfirmed(phrase) && reasonValid(reason);

  const remove = async () => {
    setDeleteError(null);
    setDeleting(true);
    try {
      const answer = (await adminDeleteOrganisation(await token(), org.id, { confirm_name: name.trim(), confirm_phrase: phrase.trim().toLowerCase(), reason: reason.trim() })) as {
        name: string;
        members_moved: number;
        export_id?: string | null;
      };
      onDeleted(deletedToast(answer));
    } catch (error) {
      setDeleteError(errorMessage(error, 'Could not delete the organization.'));
    } finally {
      setDeleting(false);
    }
  };

  const review = () => {
    if (loading) return <Loader />;
    if (previewError !== null) {
      return <LoadFailed title="Could not load the deletion preview." error={previewError} reason={reasonWithServiceText(previewError)} onRetry={() => setAttempt((n) => n + 1)} />;
    }
    if (!preview) return null;
    if (preview.is_active) {
      return (
        <Alert color="red" title="This organization is still active">
          Deactivate this organization first.
        </Alert>
      );
    }
    return (
      <Stack gap="sm">
        <Alert color="red" variant="outline" title={`This permanently deletes ${preview.name}`}>
          This can't be undone.
        </Alert>
        <List size="sm" spacing={4}>
          {consequenceLines(preview).map((line) => (
            <List.Item key={line.key}>
              {line.text}
              {line.key === 'members' && (
                <>
                  {' '}
                  <Anchor size="xs" component="button" type="button" onClick={() => setShowMembers((s) => !s)}>
                    {showMembers ? 'Hide members' : 'Show members'}
                  </Anchor>
                  {showMembers && (
                    <List size="xs" withPadding>
                      {preview.members.map((m) => (
                        <List.Item key={m.email}>
                          {m.email}
                          {m.name ? ` (${m.name})` : ''} · {m.org_role ? seatRoleLabel(m.org_role) : 'No seat'}
                        </List.Item>
                      ))}
                    </List>
                  )}
                </>
              )}
            </List.Item>
          ))}
        </List>
        <Text size="sm" c="dimmed">
          The Stripe customer, its invoices and the audit log are kept.
        </Text>
        <Checkbox label="I understand this can't be undone." checked={understood} onChange={(e) => setUnderstood(e.currentTarget.checked)} />
      </Stack>
    );
  };

  const confirm = (
    <Stack gap="sm">
      <TextInput
        label="Type the organization name"
        description={
          <>
            Type <b>{org.name}</b> exactly to confirm.
          </>
        }
        value={name}
        onChange={(e) => setName(e.currentTarget.value)}
      />
      <TextInput label="Type permanently delete" value={phrase} onChange={(e) => setPhrase(e.currentTarget.value)} />
      <div>
        <Textarea
          label="Reason"
          description="Why this organization is being deleted. Goes in the audit log."
          minRows={3}
          autosize
          maxLength={500}
          value={reason}
          onChange={(e) => setReason(e.currentTarget.value)}
        />
        <Text size="xs" ta="right" c={reasonValid(reason) ? 'dimmed' : 'red'} data-testid="reason-counter" data-valid={reasonValid(reason)}>
          {reason.length}/500
        </Text>
      </div>
    </Stack>
  );

  const last = (
    <Stack gap="sm">
      <Text size="sm">{shownName} will be deleted now.</Text>
      {deleteError && <Alert color="red">{deleteError}</Alert>}
    </Stack>
  );

  const main =
    step === 0 ? (
      <Button color="red" disabled={!reviewOk} onClick={() => setStep(1)}>
        Continue
      </Button>
    ) : step === 1 ? (
      <Button color="red" disabled={!confirmOk} onClick={() => setStep(2)}>
        Continue
      </Button>
    ) : (
      <Button color="red" disabled={countdown > 0} loading={deleting} onClick={() => void remove()}>
        {countdown > 0 ? `Delete forever (${countdown})` : `Delete ${shownName} forever`}
      </Button>
    );

  return (
    <Modal opened onClose={onClose} title={`Delete ${shownName}`} size="lg" centered fullScreen={narrow} closeOnClickOutside={false}>
      <Stack gap="md">
        <Stepper active={step} color="red" size="sm" allowNextStepsSelect={false}>
          <Stepper.Step label="Review" />
          <Stepper.Step label="Confirm" />
          <Stepper.Step label="Delete" />
        </Stepper>
        {step === 0 ? review() : step === 1 ? confirm : last}
        <Group justify="space-between">
          <div>
            {step > 0 && (
              <Button
                variant="default"
                disabled={deleting}
                onClick={() => {
                  setDeleteError(null);
                  setStep((s) => s - 1);
                }}
              >
                Back
              </Button>
            )}
          </div>
          <Group gap="xs">
            <Button variant="default" disabled={deleting} onClick={onClose}>
              Cancel
            </Button>
            {main}
          </Group>
        </Group>
      </Stack>
    </Modal>
  );
}
