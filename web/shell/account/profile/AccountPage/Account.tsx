import { Badge, Box, Button, Group, Paper, Stack, Switch, Text, Title } from '@mantine/core';
import { useEffect, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';

import { getCreditHistory, savePreferences } from '../profile-calls';
import { CreditMovementsPanel, type CreditHistoryPage } from '../../billing/CreditMovementsPanel';
import { LineIcon } from '../../../kit/components/LineIcon';
import { couldNotLoad, LoadFailed } from '../../../kit/components/LoadFailed';
import { notifyError } from '../../../kit/notices/notify';
import { usePageMeta } from '../../../kit/events/usePageMeta';
import { ThemeToggle } from '../ThemeToggle';
import { useSession } from '../../../kit/session/SessionProvider';
import { ConsoleHeader } from '../../../kit/components/ConsoleShell';
import { ProfileForm } from '../ProfileForm';
import { SHIELD_PATH, stepUpLoginOptions, useSecurityStatus } from '../security';
import { useProfile } from '../../../kit/session/use-profile';
import { planText, twoFactorView } from './account-view';
import './account.css';

function Card({ title, icon, badge, children }: { title: string; icon?: ReactNode; badge?: ReactNode; children: ReactNode }) {
  return (
    <Paper className="console-card account-card" p="lg" component="section" aria-label={title}>
      <Group gap="xs" mb="sm" align="center">
        {icon}
        <Title order={2} className="account-card__title">
          {title}
        </Title>
        {badge}
      </Group>
      {children}
    </Paper>
  );
}

/** In the cards that show the account record, while it has not come. */
export const RECORD_MISSING = 'Shown once your account has loaded.';

function Missing() {
  return (
    <Text size="sm" c="dimmed">
      {RECORD_MISSING}
    </Text>
  );
}

const PERSON = ['M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z', 'M4 21c0-4 3.6-6 8-6s8 2 8 6'];

export default function AccountPage() {
  usePageMeta('Account | Folvendrix');
  const { user, getAccessToken, signIn } = useSession();
  const profile = useProfile();
  const navigate = useNavigate();
  const security = useSecurityStatus();
  const [savingNotify, setSavingNotify] = useState<boolean | null>(null);
  const credits = profile.credits;
  const email = user?.email ?? '';

  // The service's answer shows until the reloaded record catches up.
  const [replied, setReplied] = useState<boolean | null>(null);
  const recordNotify = credits?.notify_shared_rerun;
  useEffect(() => setReplied(null), [recordNotify]);
  const notifyValue = savingNotify ?? replied ?? recordNotify ?? true;
  const changeNotify = async (next: boolean) => {
    if (savingNotify !== null) return;
    setSavingNotify(next);
    try {
      const answer = (await savePreferences(await getAccessToken(), { notify_shared_rerun: next })) as { notify_shared_rerun?: unknown } | null;
      setReplied(typeof answer?.notify_shared_rerun === 'boolean' ? answer.notify_shared_rerun : next);
      profile.refresh();
    } catch (error) {
      setReplied(null);
      notifyError('Account', error, "Couldn't save that preference.");
    } finally {
      setSavingNotify(null);
    }
  };

  const fetchPage = async (cursor?: string): Promise<CreditHistoryPage> => (await getCreditHistory(await getAccessToken(), { limit: 50, cursor })) as CreditHistoryPage;

  const orgRole = Boolean(credits?.org_role);
  const twoFactor = twoFactorView(security.loading, security.status, orgRole);
  const plan = credits ? planText(credits) : null;
  const missing = !credits && profile.loadError !== null && !profile.loading;

  return (
    <div className="console-page account-page">
      <ConsoleHeader icon={<LineIcon size={28} d={PERSON} />} title="Account" subtitle={email || 'Profile & preferences'} />
      <Stack gap="lg" mt="lg">
        {profile.loadError !== null && !profile.loading ? (
          <LoadFailed title={couldNotLoad('your account')} error={profile.loadError} stale={credits !== null} onRetry={profile.refresh} />
        ) : null}
        <Card title="Profile">
          {credits ? (
            <ProfileForm
              key={JSON.stringify([credits.first_name ?? '', credits.last_name ?? '', credits.institution ?? ''])}
              initial={{ first_name: credits.first_name ?? null, last_name: credits.last_name ?? null, institution: credits.institution ?? null }}
            />
          ) : missing ? (
            <Missing />
          ) : null}
          <Text size="xs" c="dimmed" mt="sm">
            Signed in as {email}. Your email and password are managed by the sign-in provider.
          </Text>
        </Card>

        <Card title="Appearance">
          <Text size="sm" c="dimmed" mb="sm">
            Auto follows your device setting. Saved to your account, so it applies wherever you sign in.
          </Text>
          <Box maw={320}>
            <ThemeToggle fullWidth />
          </Box>
        </Card>

        <Card title="Notifications">
          <Group justify="space-between" wrap="nowrap" align="flex-start">
            <Text size="sm">Email me when an editor reruns a review I shared with them. Their credits pay for the run; this is so you know your results changed.</Text>
            {/* Without the record the switch would claim a setting nobody read. */}
            {!missing ? (
              <Switch
                color="orange"
                aria-label="Email me when an editor reruns a shared review"
                checked={notifyValue}
                disabled={profile.loading || !credits || savingNotify !== null}
                onChange={(event) => void changeNotify(event.currentTarget.checked)}
              />
            ) : null}
          </Group>
          {missing ? <Missing /> : null}
        </Card>

        <Card
          title="Two-factor sign-in"
          icon={<LineIcon size={20} d={SHIELD_PATH} />}
          badge={
            twoFactor.badge ? (
              <Badge color={twoFactor.badge === 'Enabled' ? 'green' : 'orange'} variant="light">
                {twoFactor.badge}
              </Badge>
            ) : null
          }
        >
          <Text size="sm">{twoFactor.text}</Text>
          {twoFactor.offerSetUp ? (
            <Button mt="sm" variant="light" onClick={() => void signIn(stepUpLoginOptions('/account')).catch(() => {})}>
              Set up two-factor sign-in
            </Button>
          ) : null}
        </Card>

        <Card title="Plan">
          {credits && plan ? (
            <Stack gap="xs" align="flex-start">
              <Badge color="sky" variant="light" tt="capitalize">
                {credits.role ?? ''}
              </Badge>
              {plan.member ? <Text size="sm">{plan.member}</Text> : null}
              <Text size="sm">{plan.credits}</Text>
              {profile.isOrgAdmin ? (
                <Button variant="light" onClick={() => navigate('/admin')}>
                  Manage organization
                </Button>
              ) : (
                <Button variant="light" onClick={() => navigate('/billing')}>
                  Billing
                </Button>
              )}
            </Stack>
          ) : missing ? (
            <Missing />
          ) : null}
        </Card>

        <Card title="Credit history">
          {plan ? (
            <Text size="sm" mb="sm">
              {plan.balance}
            </Text>
          ) : null}
          <CreditMovementsPanel fetchPage={fetchPage} />
        </Card>
      </Stack>
    </div>
  );
}
