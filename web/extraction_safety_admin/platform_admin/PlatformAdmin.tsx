// The platform console at /admin/platform: who may enter, the section switch, and the sections,
// which stay mounted (keeping what was typed) but load and listen only while shown.
import { Box, Center, Loader, SegmentedControl, Text } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { modals } from '@mantine/modals';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';

import { useProfile } from '../../shell/kit/session/use-profile';
import { usePageMeta } from '../../shell/kit/events/usePageMeta';
import { useSession } from '../../shell/kit/session/SessionProvider';
import { ConsoleHeader } from '../../shell/kit/components/ConsoleShell';
import { couldNotLoad, LoadFailed } from '../../shell/kit/components/LoadFailed';
import type { TokenGetter } from './calls';
import { ShieldIcon } from './icons';
import { PlatformMetricsPanel, ProviderSpendPanel } from './MetricsPanels';
import { PlatformOrganizationsPanel } from './OrganizationsPanel';
import { PlatformActivityPanel, PlatformJobsPanel, PlatformSubscriptionsPanel } from './ReadOnlyLists';
import { PlatformUsersPanel } from './UsersPanel';
import './platform-admin.css';

export type Section = 'metrics' | 'spend' | 'users' | 'orgs' | 'subs' | 'jobs' | 'activity';

export const SECTIONS: ReadonlyArray<{ value: Section; label: string }> = [
  { value: 'metrics', label: 'Metrics' },
  { value: 'spend', label: 'Provider spend' },
  { value: 'users', label: 'Users' },
  { value: 'orgs', label: 'Organizations' },
  { value: 'subs', label: 'Subscriptions' },
  { value: 'jobs', label: 'Jobs' },
  { value: 'activity', label: 'Activity log' },
];

function Panel({ shown, children }: { shown: boolean; children: ReactNode }) {
  return (
    <div className="admin-tab-panel" data-shown={shown} inert={!shown} aria-hidden={!shown}>
      {children}
    </div>
  );
}

export default function PlatformAdmin() {
  usePageMeta('Platform admin | Folvendrix');
  const profile = useProfile();
  const { getAccessToken } = useSession();
  const navigate = useNavigate();
  const narrow = useMediaQuery('(max-width: 48em)') ?? false;
  const [section, setSection] = useState<Section>('metrics');
  const [unsavedSeats, setUnsavedSeats] = useState(false);
  // No account record yet counts as loading: the record says who is staff. A record that failed
  // to load says nothing either way, so the console neither opens nor sends the user away.
  const unknown = profile.credits === null && profile.loadError !== null && !profile.loading;
  const loading = profile.loading || (profile.credits === null && !profile.failed && !unknown);
  const staff = !loading && profile.isGlobalAdmin;

  const token = useCallback<TokenGetter>(() => getAccessToken(), [getAccessToken]);

  useEffect(() => {
    if (!loading && !unknown && !profile.isGlobalAdmin) navigate('/workspace', { replace: true });
  }, [loading, unknown, profile.isGlobalAdmin, navigate]);

  const choose = (next: string) => {
    const to = next as Section;
    if (section === 'orgs' && to !== 'orgs' && unsavedSeats) {
      modals.openConfirmModal({
        title: 'Unsaved changes',
        centered: true,
        children: <Text size="sm">You have unsaved seat changes on the Organizations tab. Leave anyway? Your changes are kept but not saved.</Text>,
        labels: { confirm: 'Leave', cancel: 'Stay' },
        confirmProps: { color: 'orange' },
        onConfirm: () => setSection(to),
      });
      return;
    }
    setSection(to);
  };

  if (unknown) {
    return (
      <Box className="console-page platform-console">
        <LoadFailed title={couldNotLoad('your account')} error={profile.loadError} onRetry={profile.refresh} />
      </Box>
    );
  }
  if (!staff) {
    return (
      <Center h="60vh">
        <Loader />
      </Center>
    );
  }

  const shown = (s: Section) => section === s;
  return (
    <Box className="console-page platform-console">
      <ConsoleHeader icon={<ShieldIcon size={26} />} title="Platform admin" subtitle="Manage users, organizations, subscriptions, and jobs across Folvendrix." />
      <div className="admin-tabs-scroll">
        <SegmentedControl
          className="admin-tabs-segmented"
          radius="xl"
          size={narrow ? 'xs' : 'md'}
          fullWidth={!narrow}
          miw={narrow ? 640 : undefined}
          data={[...SECTIONS]}
          value={section}
          onChange={choose}
          aria-label="Console section"
        />
      </div>
      <Panel shown={shown('metrics')}>
        <PlatformMetricsPanel token={token} active={shown('metrics')} />
      </Panel>
      <Panel shown={shown('spend')}>
        <ProviderSpendPanel token={token} active={shown('spend')} />
      </Panel>
      <Panel shown={shown('users')}>
        <PlatformUsersPanel token={token} active={shown('users')} />
      </Panel>
      <Panel shown={shown('orgs')}>
        <PlatformOrganizationsPanel token={token} active={shown('orgs')} onUnsavedSeats={setUnsavedSeats} />
      </Panel>
      <Panel shown={shown('subs')}>
        <PlatformSubscriptionsPanel token={token} active={shown('subs')} />
      </Panel>
      <Panel shown={shown('jobs')}>
        <PlatformJobsPanel token={token} active={shown('jobs')} />
      </Panel>
      <Panel shown={shown('activity')}>
        <PlatformActivityPanel token={token} active={shown('activity')} />
      </Panel>
    </Box>
  );
}
