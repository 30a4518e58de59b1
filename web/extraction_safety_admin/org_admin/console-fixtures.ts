// Records of a small organisation for the console's tests.
import type { ConsoleSeats, OrgInvitation, OrgMember } from './records';

export const DAY = 86_400_000;

export function seatsRecord(fields: Partial<ConsoleSeats> = {}): ConsoleSeats {
  return {
    billing_mode: 'subscription',
    subscription_status: 'active',
    license_tier: 'small',
    billing_interval: 'month',
    seats_researcher: 8,
    seats_student: 2,
    used_researcher: 6,
    used_student: 1,
    total_seats: 10,
    total_used: 7,
    can_add_seats: true,
    can_invite: true,
    branding_enabled: true,
    brand_color: null,
    brand_pattern_color: null,
    logo_url: null,
    has_billing_portal: true,
    ...fields,
  };
}

export function member(i: number, fields: Partial<OrgMember> = {}): OrgMember {
  return {
    id: `m${i}`,
    email: `person${i}@river.org`,
    name: `Person ${i}`,
    status: 'active',
    org_role: 'researcher',
    total_credits: 300 + i,
    credits_remaining: 300 + i,
    purchased_credits: 0,
    ...fields,
  };
}

export function invitation(i: number, ageMs: number, now = Date.now()): OrgInvitation {
  return { id: `i${i}`, email: `invitee${i}@river.org`, org_role: 'researcher', created_at: new Date(now - ageMs).toISOString() };
}

/** The seven records' answers, each overridable. */
export function consoleRoutes(over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    'GET user/credits': { org_role: 'org-admin', organization_name: 'River Lab', credits_remaining: 100 },
    'GET billing/pricing': {},
    'GET organizations/members': { members: [member(1), member(2)] },
    'GET organizations/seats': seatsRecord(),
    'GET organizations/invitations': { invitations: [] },
    'GET organizations/settings': { sharing_mode: 'org_only', phi_enabled: false },
    'GET organizations/storage': { members: [] },
    'GET organizations/documents': { documents: [] },
    'GET organizations/exports': { exports: [] },
    ...over,
  };
}
