export { InvitationsProvider, useInvitations, useInvitationsOptional, personalPlanLabelOf } from './InvitationsProvider';
export type { Invitation, InvitationsValue, AcceptOptions } from './InvitationsProvider';
export { PendingInvites } from './PendingInvites';
