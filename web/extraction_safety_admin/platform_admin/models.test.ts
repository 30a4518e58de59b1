import { describe, expect, it } from 'vitest';

import {
  contractBody,
  canSave,
  changeKind,
  conversionHint,
  customerIdHint,
  estimateLine,
  initialForm,
  monthTerm,
  addMonths,
  setConverts,
  summaryLine,
  type ContractTarget,
} from './contract-model';
import { consequenceLines, deletedToast, nameConfirmed, orgDeleteConfirmPhrase, phraseConfirmed, reasonValid, type DeletionPreview } from './deletion-model';
import { formatShortDate } from '../../shell/kit/format/display-format';
import { compactCount, usd } from './formats';
import { exportLine } from './OrganizationsPanel';
import {
  CHIP_FILTERS,
  NO_REFUND_NOTE,
  UPGRADE_NOTE,
  anySeatChanges,
  canRestartBilling,
  countBy,
  editSeat,
  hasSeatChanges,
  matchesSearch,
  nextSort,
  organizationStatus,
  renewalBadge,
  renewalText,
  sortOrgs,
  statusKey,
  tierChange,
  visibleOrgs,
  type PlatformOrg,
} from './org-model';
import {
  actionGuard,
  activeHint,
  canApprove,
  deletionConfirmed,
  isWholeAtLeastOne,
  LAST_ORG_ADMIN,
  LOCKED_STAFF,
  PENDING_DELETION_HINT,
  roleChoices,
  roleGuard,
  shownRole,
  type PlatformUser,
} from './users-model';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 5, 15, 12, 0, 0);
const at = (days: number) => new Date(NOW + days * DAY).toISOString();
const org = (fields: Partial<PlatformOrg> = {}): PlatformOrg => ({ id: 'o1', name: 'Org', is_active: true, ...fields });
const contractOrg = (fields: Partial<PlatformOrg> = {}) => org({ billing_mode: 'contract', contract_kind: 'contract', ...fields });

describe('number forms', () => {
  it.each([
    [999, '999'],
    [1234, '1.2K'],
    [2_500_000, '2.50M'],
    [3_100_000_000, '3.10B'],
  ])('compact %d reads %s', (n, text) => expect(compactCount(n, 'en-US')).toBe(text));

  it.each([
    [0.00423, '$0.0042'],
    [5.5, '$5.50'],
    [12.5, '$12.50'],
    [1234.4, '$1234'],
    [50, '$50.00'],
  ])('cost %d reads %s', (x, text) => expect(usd(x)).toBe(text));

  it.each([
    [{ subject: 'organization', job_count: 1146, size_bytes: 2 * 1024 ** 3 }, 'Whole organization · 1,146 projects · 2.0 GB'],
    [{ subject: 'member', member_email: 'a@x.org', job_count: 1, size_bytes: 1536 }, 'Member (a@x.org) · 1 project · 1.5 KB'],
  ])('work export %j reads %s', (x, text) => expect(exportLine({ id: 'x1', created_at: at(0), ...x })).toBe(text));
});

describe('users rules', () => {
  const user = (fields: Partial<PlatformUser> = {}): PlatformUser => ({ id: 'u', email: 'a@b.org', role: 'researcher', is_active: true, ...fields });
  const disabled = (u: PlatformUser) =>
    roleChoices(u)
      .filter((c) => c.disabled)
      .map((c) => c.value);

  it('a staff account is locked for role and actions', () => {
    const staff = user({ role: 'admin' });
    expect(actionGuard(staff)).toBe(LOCKED_STAFF);
    expect(roleGuard(staff)).toBe(LOCKED_STAFF);
    expect(activeHint(staff)).toBe(LOCKED_STAFF);
    expect(shownRole(staff)).toBe('admin');
  });

  it('the only active org admin keeps the role select but not the actions', () => {
    const last = user({ org_role: 'org-admin', organization_id: 'o', is_last_org_admin: true });
    expect(actionGuard(last)).toBe(LAST_ORG_ADMIN);
    expect(roleGuard(last)).toBeNull();
    expect(actionGuard({ ...last, is_active: false })).toBeNull();
  });

  it('a pending deletion locks the switch with its own hint', () => {
    expect(activeHint(user({ scheduled_deletion_at: at(20), is_active: false }))).toBe(PENDING_DELETION_HINT);
  });

  it.each([
    ['an organisation member', { organization_id: 'o', org_role: 'researcher' }, ['free', 'admin']],
    ['an account without one', {}, ['unlimited', 'org-admin', 'admin']],
  ])('%s cannot be given %j', (_, fields, refused) => expect(disabled(user(fields))).toEqual(refused));

  it.each([
    ['free', '', true],
    ['student', '123456789', false],
    ['student', ' 1234567890 ', true],
    ['researcher', '          ', false],
  ])('approving as %s with reason %j: %s', (role, reason, ok) => expect(canApprove('x@y.org', role, reason)).toBe(ok));

  it('approving needs an e-mail', () => expect(canApprove('   ', 'free', '')).toBe(false));

  it.each([
    ['a@b.org', true],
    ['  a@b.org  ', true],
    ['A@b.org', false],
    ['a@ b.org', false],
  ])('typing %j confirms deletion: %s', (typed, ok) => expect(deletionConfirmed(typed, 'a@b.org')).toBe(ok));

  it.each([
    [-100, false],
    [0, false],
    [2.5, false],
    [Number('abc'), false],
    [1, true],
    [100, true],
  ])('a grant of %d may be sent: %s', (n, ok) => expect(isWholeAtLeastOne(n)).toBe(ok));
});

describe('organisation status', () => {
  it.each<[string, Partial<PlatformOrg>, string, string]>([
    ['ended 10 days ago with 20 days of access', { contract_ends_at: at(-10), access_ends_at: at(20) }, 'grace', 'orange'],
    ['past the access end', { contract_ends_at: at(-30), access_ends_at: at(-1) }, 'lapsed', 'red'],
    ['ended without an access end', { contract_ends_at: at(-1) }, 'lapsed', 'red'],
    ['in grace with a payment failure', { contract_ends_at: at(-10), access_ends_at: at(20), payment_failed_at: at(-2) }, 'payment_failed', 'red'],
    ['lapsed with a payment failure', { contract_ends_at: at(-30), access_ends_at: at(-1), payment_failed_at: at(-2) }, 'payment_failed', 'red'],
    ['awaiting billing with the bank being verified', { awaiting_billing: true, bank_verification_pending: true }, 'awaiting_billing', 'blue'],
    ['awaiting billing', { awaiting_billing: true }, 'awaiting_billing', 'orange'],
    ['first payment clearing', { first_payment_pending: true, contract_ends_at: at(100) }, 'payment_clearing', 'blue'],
    ['ending in 30 days', { contract_ends_at: at(30) }, 'ending_soon', 'yellow'],
    ['ending in 31 days', { contract_ends_at: at(31) }, 'active', 'teal'],
    ['inactive', { is_active: false, contract_ends_at: at(200) }, 'inactive', 'gray'],
  ])('%s', (_, fields, key, color) => {
    const status = organizationStatus(contractOrg(fields), NOW);
    expect([status.key, status.color]).toEqual([key, color]);
    // The sort's key without the label agrees with the status.
    expect(statusKey(contractOrg(fields), NOW)).toBe(key);
  });

  it('labels carry the dates and day counts', () => {
    expect(organizationStatus(contractOrg({ contract_ends_at: at(-10), access_ends_at: at(20) }), NOW).label).toBe(`Grace until ${formatShortDate(at(20))}`);
    expect(organizationStatus(contractOrg({ awaiting_billing: true, bank_verification_pending: true }), NOW).label).toBe('Verifying bank');
    expect(organizationStatus(contractOrg({ contract_ends_at: at(0.2) }), NOW).label).toBe('Ends in 1 day');
    expect(organizationStatus(contractOrg({ contract_ends_at: at(12) }), NOW).label).toBe('Ends in 12 days');
  });

  it.each([
    [{ contract_ends_at: at(0.2) }, 'Ends in 1 day'],
    [{ contract_ends_at: at(5) }, 'Ends in 5 days'],
    [{ contract_ends_at: at(-0.2) }, 'Ends today'],
    [{ contract_ends_at: at(-1.5) }, 'Ended 1 day ago'],
    [{ contract_ends_at: at(-3) }, 'Ended 3 days ago'],
    [{}, 'Renewal due'],
  ])('renewal badge of %j reads %s', (fields, text) => expect(renewalText(contractOrg({ renewal_due: true, ...fields }), NOW)).toBe(text));

  it.each([
    [{ contract_ends_at: at(12) }, 'Ends in 12 days', 'Renewal due'],
    [{ contract_ends_at: at(-3), access_ends_at: at(20) }, `Grace until ${formatShortDate(at(20))}`, 'Ended 3 days ago'],
    [{ contract_ends_at: at(90) }, 'Active', 'Ends in 90 days'],
  ])('beside the status of %j (%s) the renewal badge reads %s, never the same words', (fields, status, renewal) => {
    const org = contractOrg({ renewal_due: true, ...fields });
    expect(organizationStatus(org, NOW).label).toBe(status);
    expect(renewalBadge(org, NOW)).toBe(renewal);
  });

  it('restart billing needs billing set up, a future end and nothing running', () => {
    const base = { billing_setup_at: at(-30), contract_ends_at: at(100) };
    expect(canRestartBilling(contractOrg(base), NOW)).toBe(true);
    expect(canRestartBilling(contractOrg({ ...base, contract_subscription_id: 'sub_1', contract_billing_status: 'active' }), NOW)).toBe(false);
    expect(canRestartBilling(contractOrg({ ...base, contract_subscription_id: 'sub_1', contract_billing_status: 'canceled' }), NOW)).toBe(true);
    expect(canRestartBilling(contractOrg({ ...base, contract_ends_at: at(-1) }), NOW)).toBe(false);
  });
});

describe('organisation list', () => {
  const orgs = [
    contractOrg({ id: 'a', name: 'Beta Health', awaiting_billing: true, bank_verification_pending: true, primary_contact_email: 'boss@beta.org' }),
    contractOrg({ id: 'b', name: 'alpha clinic', contract_ends_at: at(10), org_admins: [{ id: 'x', email: 'lead@alpha.org' }] }),
    org({ id: 'c', name: 'Gamma', has_self_serve_subscription: true, subscription_status: 'active' }),
    contractOrg({ id: 'd', name: 'Delta', payment_failed_at: at(-1), contract_ends_at: at(200) }),
  ];

  it('search looks at the name, the contact and the admins', () => {
    expect(['Beta', 'BOSS@', 'lead@alpha', 'nobody'].map((s) => orgs.filter((o) => matchesSearch(o, s)).map((o) => o.id))).toEqual([['a'], ['a'], ['b'], []]);
  });

  it('tiles count all organisations, chips only the search matches', () => {
    expect(countBy(orgs, 'awaiting_billing', NOW)).toBe(1);
    expect(countBy(orgs, 'contracts', NOW)).toBe(3);
    const matches = orgs.filter((o) => matchesSearch(o, 'gamma'));
    expect(countBy(matches, 'awaiting_billing', NOW)).toBe(0);
    expect(CHIP_FILTERS.map((f) => f.key)).not.toContain('contracts');
  });

  it('sorting by end puts organisations without an end last, or first when reversed', () => {
    const ends = { key: 'ends' as const, ascending: true };
    expect(sortOrgs(orgs, ends, NOW).map((o) => o.id)).toEqual(['b', 'd', 'a', 'c']);
    expect(
      sortOrgs(orgs, nextSort(ends, 'ends'), NOW)
        .map((o) => o.id)
        .slice(0, 2),
    ).toEqual(['a', 'c']);
  });

  it('sorts by status rank and by name in locale order', () => {
    expect(sortOrgs(orgs, { key: 'status', ascending: true }, NOW).map((o) => o.id)).toEqual(['d', 'a', 'b', 'c']);
    expect(visibleOrgs(orgs, '', 'all', { key: 'name', ascending: true }, NOW).map((o) => o.name)).toEqual(['alpha clinic', 'Beta Health', 'Delta', 'Gamma']);
    expect(nextSort({ key: 'name', ascending: true }, 'status')).toEqual({ key: 'status', ascending: true });
  });

  it('seat edits keep the other field and clear when set back', () => {
    const o = org({ id: 's', seats_researcher: 10, seats_student: 4 });
    let edits = editSeat({}, o, 'seats_student', 6);
    expect(edits.s).toEqual({ seats_researcher: 10, seats_student: 6 });
    expect(hasSeatChanges(o, edits)).toBe(true);
    edits = editSeat(edits, o, 'seats_student', 4);
    expect(anySeatChanges([o], edits)).toBe(false);
    expect(editSeat({}, o, 'seats_researcher', '')).toEqual({ s: { seats_researcher: 0, seats_student: 4 } });
  });

  it.each([
    ['medium', 'large', UPGRADE_NOTE],
    ['large', 'medium', NO_REFUND_NOTE],
    ['medium', 'medium', null],
  ])('a preview from %s to %s', (from, to, note) => expect(tierChange({ current_license_tier: from, new_license_tier: to })?.note ?? null).toBe(note));
});

describe('contract editor', () => {
  const today = (iso: string) => Date.parse(`${iso}T15:00:00Z`);
  const edit = (fields: Partial<PlatformOrg>): ContractTarget => ({ mode: 'edit', org: contractOrg(fields) });
  const renew = (fields: Partial<PlatformOrg>): ContractTarget => ({ mode: 'renew', org: contractOrg(fields) });

  it.each([
    ['ended last month', '2026-05-20T23:59:59.999Z', '2026-06-15', '2027-06-14'],
    ['ends next month', '2026-07-10T23:59:59.999Z', '2026-07-11', '2027-07-10'],
    ['ends the last day of February', '2027-02-28T23:59:59.999Z', '2027-03-01', '2028-02-29'],
    ['ends the last day of February of a leap year', '2028-02-29T23:59:59.999Z', '2028-03-01', '2029-02-28'],
  ])('renewing a contract that %s', (_, end, start, newEnd) => {
    const form = initialForm(renew({ contract_ends_at: end }), today('2026-06-15'));
    expect([form.start, form.end]).toEqual([start, newEnd]);
  });

  it('months keep the day and carry over what the month lacks', () => {
    expect(addMonths('2026-08-31', 6)).toBe('2027-03-03');
    expect(monthTerm('2026-03-01', 12)).toBe('2027-02-28');
  });

  it('10 Professional seats with 2 added edit as 8 and renew as 10', () => {
    const fields = { seats_researcher: 10, addon_seats_researcher: 2, contract_ends_at: '2026-12-31T23:59:59.999Z' };
    expect(initialForm(edit(fields), NOW).seats.researcher).toBe(8);
    expect(initialForm(renew(fields), NOW).seats.researcher).toBe(10);
  });

  const target: ContractTarget = { mode: 'create', onboarding: { id: 'on1', organization_name: 'New Org', email: 'lead@new.org' } };
  const base = () => initialForm(target, today('2026-01-01'));

  it.each([
    ['6 months billed yearly', '2026-06-30', 'year', 12000, 'About $12,000 over 6 months.'],
    ['18 months billed yearly', '2027-06-30', 'year', 12000, 'About $24,000 over 18 months.'],
    ['12 months billed quarterly', '2026-12-31', 'quarter', 1000, 'About $4,000 over 12 months.'],
    ['a whole term upfront', '2027-12-31', 'term', 5000, 'About $5,000 over 24 months.'],
  ] as const)('%s', (_, end, period, amount, line) => {
    const form = { ...base(), start: '2026-01-01', end, period, amount };
    expect(estimateLine(form, NOW)?.replace(/\u202f|\u00a0/g, ' ')).toBe(line);
  });

  it('a 14-day trial shows no estimate and no month count', () => {
    const trial = changeKind(base(), 'trial', target, today('2026-01-01'));
    expect(trial.end).toBe('2026-01-14');
    expect(estimateLine(trial, NOW)).toBeNull();
    expect(summaryLine(trial, NOW)).toBe('0 seats');
  });

  it('ticking conversion requires billing and proposes an end 12 months on; the trial end itself is refused', () => {
    const trial = setConverts(changeKind(base(), 'trial', target, today('2026-01-01')), true);
    expect([trial.requireBilling, trial.convertedEnd]).toEqual([true, '2027-01-14']);
    const same = { ...trial, convertedEnd: trial.end, period: 'month' as const, amount: 100 };
    expect(conversionHint(same)).toBe('Must be after the trial end date.');
    expect(canSave(same, target)).toBe(false);
    expect(canSave({ ...same, convertedEnd: '2026-01-15' }, target)).toBe(true);
  });

  it('trials send the collection, period and amount only as far as they are billed', () => {
    const trial = changeKind({ ...base(), amount: 50, paidBy: 'send_invoice' }, 'trial', target, NOW);
    const pick = (b: Record<string, unknown>) => [b.billing_collection, b.billing_interval, b.billing_amount_cents];
    expect(pick(contractBody(trial, target))).toEqual([null, null, null]);
    expect(pick(contractBody({ ...trial, requireBilling: true }, target))).toEqual(['send_invoice', null, null]);
  });

  it('prices go in cents; an empty price is left out', () => {
    const form = { ...base(), amount: 19.99, rates: { student: 19.99, premium: '' as const, researcher: 0, unlimited: '' as const } };
    const body = contractBody(form, target);
    expect(body.billing_amount_cents).toBe(1999);
    expect(body.seat_rates).toEqual({ student: 1999, researcher: 0 });
    expect(body.starts_at).toBe('2026-01-01T00:00:00.000Z');
    expect(body.ends_at).toBe('2026-12-31T23:59:59.999Z');
  });

  it('a customer id as stored goes as null; a changed one must start with cus_', () => {
    const t = edit({ stripe_customer_id: 'cus_A', contract_ends_at: at(100), billing_amount_cents: 100 });
    const form = initialForm(t, NOW);
    expect(contractBody(form, t).stripe_customer_id).toBeNull();
    expect(customerIdHint({ ...form, customerId: 'acct_9' }, t)).toBe('Stripe customer ids start with cus_.');
    expect(canSave({ ...form, customerId: 'acct_9' }, t)).toBe(false);
    expect(contractBody({ ...form, customerId: ' cus_B ' }, t).stripe_customer_id).toBe('cus_B');
  });

  it('locked edit sends the stored start unchanged', () => {
    const t = edit({ contract_starts_at: '2026-02-03T08:30:00.000Z', contract_ends_at: at(100), contract_subscription_id: 'sub_1', contract_billing_status: 'active' });
    const form = initialForm(t, NOW);
    expect(form.start).toBe('2026-02-03');
    expect(contractBody(form, t).starts_at).toBe('2026-02-03T08:30:00.000Z');
  });

  it('create needs a name and an e-mail, and a contract an amount above 0', () => {
    const ready = { ...base(), amount: 10 };
    expect(canSave(ready, target)).toBe(true);
    expect(canSave({ ...ready, name: '  ' }, target)).toBe(false);
    expect(canSave({ ...ready, amount: 0 }, target)).toBe(false);
    expect(canSave({ ...ready, start: '' }, target)).toBe(false);
  });
});

describe('organisation deletion', () => {
  const preview = (fields: Partial<DeletionPreview> = {}): DeletionPreview => ({
    is_active: false,
    name: 'Org',
    members: [],
    jobs: 0,
    running_jobs: 0,
    pending_invitations: 0,
    contract_documents: 0,
    subscriptions: 0,
    onboardings: 0,
    ...fields,
  });

  it('one member and one job give exactly their two lines', () => {
    expect(consequenceLines(preview({ members: [{ email: 'a@b.org' }], jobs: 1 })).map((l) => l.text)).toEqual([
      '1 member move to the Free plan and keep their accounts.',
      '1 project by members are exported for the customer, then removed from their accounts.',
    ]);
    expect(consequenceLines(preview({ subscriptions: 2 }))[0]!.text).toBe('2 Stripe subscriptions are canceled now, with no refund.');
  });

  it.each([
    ['permanently delete', true],
    ['  Permanently DELETE  ', true],
    ['permanently  delete', false],
  ])('phrase %j: %s', (typed, ok) => expect(phraseConfirmed(typed)).toBe(ok));

  it('the phrase asked for', () => {
    expect(orgDeleteConfirmPhrase).toBe('permanently delete');
  });

  it('the name must match with its capitals', () => {
    expect(nameConfirmed(' Harbour Clinic ', 'Harbour Clinic')).toBe(true);
    expect(nameConfirmed('harbour clinic', 'Harbour Clinic')).toBe(false);
  });

  it.each([
    [' 123456789 ', false],
    ['1234567890', true],
    ['x'.repeat(501), false],
  ])('reason %j is valid: %s', (reason, ok) => expect(reasonValid(reason)).toBe(ok));

  it('the toast mentions the export only when one was made', () => {
    expect(deletedToast({ name: 'Org', members_moved: 3, export_id: null })).toBe('Org was deleted. 3 members moved to Free.');
    expect(deletedToast({ name: 'Org', members_moved: 3, export_id: 'x' })).toBe('Org was deleted. 3 members moved to Free. Export saved in Work exports.');
  });
});
