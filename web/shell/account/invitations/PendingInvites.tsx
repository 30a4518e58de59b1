import { Button, Text } from '@mantine/core';
import { useLocation } from 'react-router';

import { seatRoleLabel } from '../org/seats';
import { OrgLogo } from '../../kit/components/OrgLogo';
import { useInvitations, type Invitation } from './InvitationsProvider';
import './invitations.css';

export const isAdminInvitation = (invitation: Invitation) => invitation.org_role === 'org-admin';

function InvitationCard({ invitation, look }: { invitation: Invitation; look: 'shell' | 'surface' }) {
  const { busy, personalPlanLabel, accept, decline } = useInvitations();
  const admin = isAdminInvitation(invitation);
  const name = invitation.organization_name || 'an organization';
  return (
    <div className={`invitation-card invitation-card--${look}`} data-invitation-id={invitation.id}>
      <OrgLogo url={invitation.organization_logo_url} name={invitation.organization_name} size={44} />
      <div className="invitation-card__text">
        <Text className="invitation-card__eyebrow">{admin ? 'Organization setup' : 'Organization invitation'}</Text>
        <Text className="invitation-card__title">{admin ? `Set up ${name} on Folvendrix` : `Join ${name}`}</Text>
        <Text size="sm" c="dimmed">
          {admin
            ? "You're invited as its organization admin. You'll add billing next."
            : `${seatRoleLabel(invitation.org_role)} seat. Work you run as a member belongs to ${name}.`}
        </Text>
        {personalPlanLabel && (
          <Text size="sm" c="orange">
            Your personal {personalPlanLabel} plan ends when you join. Unused time isn't refunded.
          </Text>
        )}
      </div>
      <div className="invitation-card__actions">
        <Button variant="outline" onClick={() => void decline(invitation)}>
          Decline
        </Button>
        <Button loading={busy === invitation.id} onClick={() => accept(invitation)}>
          {admin ? 'Accept and set up' : 'Accept invitation'}
        </Button>
      </div>
    </div>
  );
}

const HIDDEN_BANNER_PREFIXES = ['/invite/', '/organization/setup'];

/** The pending invitations: above every page as a banner, or inline within one. */
export function PendingInvites({ variant = 'banner' }: { variant?: 'banner' | 'inline' }) {
  const { invites } = useInvitations();
  const { pathname } = useLocation();
  if (invites.length === 0) return null;
  if (variant === 'banner' && HIDDEN_BANNER_PREFIXES.some((prefix) => pathname.startsWith(prefix))) return null;
  const cards = invites.map((invitation) => <InvitationCard key={invitation.id} invitation={invitation} look={variant === 'banner' ? 'shell' : 'surface'} />);
  if (variant === 'inline') return <div className="invitation-list">{cards}</div>;
  return (
    <section className="invitation-banner" aria-label="Organization invitations">
      {cards}
    </section>
  );
}
