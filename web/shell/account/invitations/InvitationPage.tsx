import { Alert, Button, Loader, Text } from '@mantine/core';
import { useState } from 'react';
import { Link, useParams } from 'react-router';

import { usePageMeta } from '../../kit/events/usePageMeta';
import { seatRoleLabel } from '../org/seats';
import { useSession } from '../../kit/session/SessionProvider';
import { OrgLogo } from '../../kit/components/OrgLogo';
import '../../kit/components/ConsoleShell/console.css';
import { useInvitations } from './InvitationsProvider';
import { isAdminInvitation } from './PendingInvites';
import './invitations.css';

function Frame({ children }: { children: React.ReactNode }) {
  return (
    <div className="console-page invitation-page">
      <div className="invitation-page__card">{children}</div>
    </div>
  );
}

const workspaceButton = (
  <Button component={Link} to="/workspace">
    Go to your workspace
  </Button>
);

/** The invitation link's own page: "/invite/:id". */
export default function InvitationPage() {
  usePageMeta('Invitation | Folvendrix');
  const { id } = useParams();
  const { invites, loaded, busy, personalPlanLabel, accept, decline } = useInvitations();
  const { user, signOut } = useSession();
  const [declined, setDeclined] = useState<string | null | undefined>(undefined);
  const invitation = invites.find((item) => item.id === id);
  const email = user?.email;

  if (declined !== undefined) {
    return (
      <Frame>
        <h1 className="invitation-page__title">Invitation declined</h1>
        <p className="invitation-page__lead">You won't be added to {declined || 'this organization'}.</p>
        <div className="invitation-page__actions">{workspaceButton}</div>
      </Frame>
    );
  }
  if (!loaded) {
    return (
      <div className="invitation-page" style={{ display: 'flex', justifyContent: 'center' }}>
        <Loader aria-label="Loading the invitation" />
      </div>
    );
  }
  if (!invitation) {
    return (
      <Frame>
        <h1 className="invitation-page__title">This invitation is no longer open</h1>
        <p className="invitation-page__lead">
          It may have been accepted, declined or withdrawn. If it was sent to a different address, sign out and open the email's link again. You're signed in as{' '}
          {email || 'another account'}.
        </p>
        <div className="invitation-page__actions">
          <Button variant="outline" onClick={() => void signOut()}>
            Sign out
          </Button>
          {workspaceButton}
        </div>
      </Frame>
    );
  }

  const admin = isAdminInvitation(invitation);
  const name = invitation.organization_name || 'this organization';
  return (
    <Frame>
      <OrgLogo url={invitation.organization_logo_url} name={invitation.organization_name} size={56} />
      <Text className="invitation-page__eyebrow">Organization invitation</Text>
      <h1 className="invitation-page__title">{admin ? `Set up ${name} on Folvendrix` : `Join ${name} on Folvendrix`}</h1>
      <dl className="invitation-page__facts">
        <dt>Seat</dt>
        <dd>{admin ? 'Organization admin' : `${seatRoleLabel(invitation.org_role)} member`}</dd>
        <dt>Account</dt>
        <dd>{email ?? ''}</dd>
      </dl>
      <p className="invitation-page__lead">
        {admin ? "You'll manage the organization and add its billing details next." : `Your account becomes managed by ${name}. Projects you run as a member belong to ${name}.`}
      </p>
      {personalPlanLabel && (
        <Alert color="orange" variant="light">
          Your personal {personalPlanLabel} plan ends when you join. Unused time isn't refunded.
        </Alert>
      )}
      <div className="invitation-page__actions">
        <Button
          size="lg"
          variant="outline"
          onClick={() =>
            void decline(invitation).then((done) => {
              if (done) setDeclined(invitation.organization_name ?? null);
            })
          }
        >
          Decline
        </Button>
        <Button size="lg" loading={busy === invitation.id} onClick={() => accept(invitation, { goTo: admin ? '/organization/setup' : '/workspace' })}>
          {admin ? 'Accept and set up' : 'Accept invitation'}
        </Button>
      </div>
    </Frame>
  );
}
