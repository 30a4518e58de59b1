import { Anchor, Group, Modal, Stack, Text } from '@mantine/core';
import { useState } from 'react';
import { useLocation } from 'react-router';

import { ProfileForm, SHIELD_PATH, stepUpLoginOptions, useSecurityStatus } from '../../../account';
import { useCreditsContext } from '../../../kit/session/credits-context';
import { LineIcon } from '../../../kit/components/LineIcon';
import { WELCOME_SKIPPED_PREFIX } from '../../../kit/settings/constants';
import { useSession } from '../../../kit/session/SessionProvider';

function skipKey(sub: string | undefined): string {
  return `${WELCOME_SKIPPED_PREFIX}${sub || 'anon'}`;
}

function skippedInThisTab(key: string): boolean {
  try {
    return sessionStorage.getItem(key) === '1';
  } catch {
    return false;
  }
}

/** Mounted only with the dialog, so the status is asked only when someone will read it. */
function TwoFactorHint({ inOrganisation }: { inOrganisation: boolean }) {
  const { signIn } = useSession();
  const { status } = useSecurityStatus();
  const location = useLocation();
  if (status?.mfa_enrolled === true) return null;
  const setUp = () => void signIn(stepUpLoginOptions(`${location.pathname}${location.search}`)).catch(() => {});
  return (
    <Group gap={6} wrap="nowrap" align="center">
      <LineIcon size={16} d={SHIELD_PATH} />
      <Text size="sm">
        {inOrganisation ? 'Your organization requires two-factor sign-in. ' : 'Protect your account: '}
        <Anchor component="button" type="button" size="sm" onClick={setUp}>
          {inOrganisation ? 'Set it up now' : 'add two-factor sign-in'}
        </Anchor>
        {inOrganisation ? null : '.'}
      </Text>
    </Group>
  );
}

/** Asks a new user for a name; a skip lasts for this browser tab. */
export function WelcomeDialog() {
  const { credits, loading } = useCreditsContext();
  const { user } = useSession();
  const key = skipKey(user?.sub);
  const [closed, setClosed] = useState(false);
  const [skipped, setSkipped] = useState(() => skippedInThisTab(key));

  const open = !loading && credits !== null && !credits.first_name && !skipped && !closed;
  if (!open) return null;

  const skip = () => {
    try {
      sessionStorage.setItem(key, '1');
    } catch {
      // blocked storage: skipped for this mount only
    }
    setSkipped(true);
  };
  const inOrganisation = Boolean(credits.org_role);

  return (
    <Modal opened onClose={skip} title="Welcome to Folvendrix" centered size="md" withCloseButton={false} closeOnClickOutside={false}>
      <Stack gap="md">
        <Text size="sm">
          Tell us what to call you. Your name appears in your menu and in the emails we send when a screening finishes. You can change it any time under Account settings.
        </Text>
        <ProfileForm
          initial={{ first_name: credits.first_name ?? null, last_name: credits.last_name ?? null, institution: credits.institution ?? null }}
          submitLabel="Continue"
          requireFirstName
          autoFocus
          secondary={{ label: 'Skip for now', onClick: skip }}
          onSaved={() => setClosed(true)}
        />
        <TwoFactorHint inOrganisation={inOrganisation} />
      </Stack>
    </Modal>
  );
}
