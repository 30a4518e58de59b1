// What the users section may do to an account, and why not.
import { planLabels } from '../../shell/account';
import { seatRoleLabels } from '../../shell/account';

export interface PlatformUser {
  id: string;
  email: string;
  name?: string | null;
  role: string;
  org_role?: string | null;
  organization_id?: string | null;
  organization_name?: string | null;
  credits_remaining?: number | null;
  is_active: boolean;
  scheduled_deletion_at?: string | null;
  deleted_at?: string | null;
  subscription_status?: string | null;
  is_last_org_admin?: boolean;
  can_change_role?: boolean;
  created_at?: string | null;
}

export const LOCKED_STAFF = "Platform admins can't be modified from this console.";
export const LAST_ORG_ADMIN = 'Assign another org-admin before deactivating the last one.';
export const ROLE_CHANGE_REFUSED = 'Tier changes require billing on file — the user must subscribe individually, or belong to an org with an active subscription.';
export const PENDING_DELETION_HINT = 'Use Cancel deletion to restore access';

export interface RoleChoice {
  value: string;
  label: string;
  disabled: boolean;
}

const inOrganisation = (user: PlatformUser) => Boolean(user.organization_id);

/** The role choices with what this account may not be given. */
export function roleChoices(user: PlatformUser): RoleChoice[] {
  const org = inOrganisation(user);
  return [
    { value: 'free', label: planLabels.free!, disabled: org },
    { value: 'student', label: planLabels.student!, disabled: false },
    { value: 'premium', label: planLabels.premium!, disabled: false },
    { value: 'researcher', label: planLabels.researcher!, disabled: false },
    { value: 'unlimited', label: planLabels.unlimited!, disabled: !org },
    { value: 'org-admin', label: seatRoleLabels['org-admin'], disabled: !org },
    { value: 'admin', label: 'Admin (staff) — set via Auth0', disabled: true },
  ];
}

export const APPROVE_ROLES = roleChoices({ id: '', email: '', role: 'free', is_active: true }).filter((c) => ['free', 'student', 'premium', 'researcher'].includes(c.value));

export function shownRole(user: PlatformUser): string {
  if (user.role === 'admin') return 'admin';
  if (user.org_role === 'org-admin') return 'org-admin';
  if (inOrganisation(user) && user.org_role) return user.org_role;
  return user.role;
}

export function roleLabel(role: string): string {
  return roleChoices({ id: '', email: '', role, is_active: true }).find((c) => c.value === role)?.label ?? role;
}

export const isDeleted = (user: PlatformUser) => Boolean(user.deleted_at);
export const isPendingDeletion = (user: PlatformUser) => !isDeleted(user) && Boolean(user.scheduled_deletion_at);
export const isStaff = (user: PlatformUser) => user.role === 'admin';

export function actionGuard(user: PlatformUser): string | null {
  if (isStaff(user)) return LOCKED_STAFF;
  if (user.is_last_org_admin && user.is_active) return LAST_ORG_ADMIN;
  return null;
}

export function roleGuard(user: PlatformUser): string | null {
  if (isStaff(user)) return LOCKED_STAFF;
  if (user.can_change_role === false) return ROLE_CHANGE_REFUSED;
  return null;
}

/** Why the active switch is locked, if it is. */
export function activeHint(user: PlatformUser): string | null {
  return isPendingDeletion(user) ? PENDING_DELETION_HINT : actionGuard(user);
}

/** Approve is possible with an e-mail and, for a paid role, a reason of 10 characters. */
export function canApprove(email: string, role: string, reason: string): boolean {
  if (email.trim() === '') return false;
  return role === 'free' || reason.trim().length >= 10;
}

/** The typed e-mail must be the account's, capitals and inner spaces included. */
export const deletionConfirmed = (typed: string, email: string) => typed.trim() === email.trim();

/** Credits are granted and sold in whole numbers of at least one. */
export const isWholeAtLeastOne = (n: number) => Number.isInteger(n) && n >= 1;
