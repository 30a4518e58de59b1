// The organisation admin console's side of the service: members, invitations, seats, settings,
// storage, documents, former members' exports, the activity log, logo and branding, and the
// organisation's billing portal. Every path answers 403 unless the caller is an admin of the
// organisation: the page's own redirect is no protection.
import { HttpError } from '../http.mjs';
import { balanceOf } from '../records/credits.mjs';
import { makePdf } from '../pdf.mjs';
import { PAYMENT_PORTAL_HOST, intQuery, invalid, notFound, objectBody } from './helpers.mjs';
import { ORGANIZATION_ROUTES, orgOf } from './organization.mjs';

const DAY = 86_400_000;
const iso = (offsetDays) => new Date(Date.now() + offsetDays * DAY).toISOString();

export const ROLES = ['student', 'premium', 'researcher', 'unlimited', 'org-admin'];
export const POOLS = ['student', 'premium', 'researcher', 'unlimited'];
export const MAX_SEAT_ADDITION = 500;
export const MAX_PACKS = 1000;
export const LOGO_LIMIT = 2_097_152;
const LOGO_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
const SHARING_MODES = ['off', 'org_only', 'anyone'];
const HEX = /^#[0-9a-f]{6}$/;
const ROLE_CREDITS = { student: 500, premium: 1500, researcher: 3000, unlimited: 0, 'org-admin': 3000 };
const SEAT_RATES = { student: 2500, premium: 9900, researcher: 4900, unlimited: 19900 };

const FIRST = ['Amara', 'Bruno', 'Chen', 'Dalia', 'Emeka', 'Freya', 'Goran', 'Hana', 'Ines', 'Jonas', 'Kiri', 'Lucia', 'Mateo', 'Nadia', 'Omar', 'Priya', 'Quinn', 'Rosa', 'Sami', 'Tomas', 'Uma', 'Viktor', 'Wen', 'Yara'];
const LAST = ['Okafor', 'Lindqvist', 'Haddad', 'Moreau', 'Tanaka', 'Silva', 'Novak', 'Adeyemi', 'Kowalski', 'Brennan', 'Farouk', 'Ivanova'];
const PROJECTS = ['Statins in elderly care', 'Remote CBT for insomnia', 'Paediatric asthma biologics', 'Falls prevention review', 'SGLT2 and renal outcomes'];
const ACTIONS = [
  ['access', 'Opened project'],
  ['access', 'Exported results as CSV'],
  ['sign-in', 'Signed in'],
  ['sharing', 'Shared project'],
  ['admin', 'Changed a member role'],
  ['support', 'Support viewed project'],
];

/** Members of a fixture: the admin first, then a mix of seats, one with a screening running. */
function fixtureMembers(count, domain, adminEmail) {
  const roles = ['researcher', 'student', 'premium', 'researcher', 'unlimited', 'student', 'researcher'];
  const members = [
    { id: 'mem_admin', email: adminEmail, name: 'Tess Tester', status: 'active', org_role: 'org-admin', total_credits: 2410, credits_remaining: 2410, purchased_credits: 0, busy: false, job_count: 4 },
  ];
  for (let i = 0; i < count; i += 1) {
    const first = FIRST[i % FIRST.length];
    const last = LAST[(i * 5) % LAST.length];
    const role = roles[i % roles.length];
    const invited = i % 9 === 8;
    const monthly = role === 'unlimited' ? 0 : [0, 45, 320, 1200, 96, 2750][i % 6];
    const purchased = i % 4 === 1 ? 1000 : 0;
    members.push({
      id: `mem_${i + 1}`,
      email: `${first}.${last}${i > 23 ? i : ''}@${domain}`.toLowerCase(),
      name: invited ? '' : `${first} ${last}`,
      status: invited ? 'invited' : 'active',
      org_role: role,
      total_credits: monthly + purchased,
      credits_remaining: monthly,
      purchased_credits: purchased,
      busy: i === 2,
      job_count: i % 3,
    });
  }
  return members;
}

function usedCounts(members) {
  const used = Object.fromEntries(ROLES.map((r) => [r, 0]));
  for (const m of members) used[m.org_role] = (used[m.org_role] ?? 0) + 1;
  return used;
}

function activityOf(members) {
  const active = members.filter((m) => m.status === 'active');
  const items = [];
  for (let i = 0; i < 137; i += 1) {
    const [group, action] = ACTIONS[i % ACTIONS.length];
    const member = active[(i * 5 + Math.floor(i / 6)) % active.length];
    const staff = group === 'support';
    items.push({
      id: `act_${i + 1}`,
      created_at: new Date(Date.now() - i * 9.5 * 3_600_000).toISOString(),
      member_name: staff ? 'Rhea Support' : member.name,
      member_email: staff ? 'rhea@support.folvendrix.com' : member.email,
      member_id: staff ? null : member.id,
      staff,
      group,
      action,
      outcome: i % 17 === 5 ? 'failed' : 'ok',
      project: group === 'sign-in' ? null : PROJECTS[i % PROJECTS.length],
      contains_phi: group !== 'sign-in' && i % 5 === 2,
      ip: group === 'support' ? null : `10.20.${i % 7}.${(i * 13) % 250}`,
    });
  }
  return items;
}

function documents(email) {
  return [
    { id: 'doc_msa', original_filename: 'master-services-agreement-signed.pdf', size_bytes: 284_113, created_at: iso(-120), uploaded_by_email: email },
    { id: 'doc_dpa', original_filename: 'data-processing-addendum.pdf', size_bytes: 96_502, created_at: iso(-118), uploaded_by_email: 'legal@folvendrix.com' },
  ];
}

const BASE_SEATS = {
  awaiting_billing: false,
  first_payment_pending: false,
  payment_failed_at: null,
  branding_enabled: true,
  brand_color: null,
  brand_pattern_color: null,
  logo_url: null,
  can_add_seats: true,
  add_seats_blocker: null,
  can_invite: true,
  invite_blocker: null,
  seat_rates: SEAT_RATES,
};

/** The fixture organisations: what each case's seat record adds to the common one. */
export const ORG_FIXTURES = Object.freeze({
  subscription: {
    name: 'Northwind Health Research',
    domain: 'northwind.org',
    members: 22,
    phi: false,
    seats: () => ({
      billing_mode: 'subscription', subscription_status: 'active', license_tier: 'small', billing_interval: 'quarter',
      billing_collection: 'charge_automatically', current_period_end: iso(58), cancel_at_period_end: false, has_billing_portal: true,
      seats_student: 8, seats_premium: 5, seats_researcher: 12, seats_unlimited: 3, seats_org_admin: 2,
    }),
  },
  contract: {
    name: 'Harbour University Hospital',
    domain: 'harbour-uh.org',
    members: 30,
    phi: false,
    seats: () => ({
      billing_mode: 'contract', contract_kind: 'contract', contract_starts_at: iso(-120), contract_ends_at: iso(245), access_ends_at: iso(275),
      billing_amount_cents: 4_800_000, billing_interval: 'year', added_seats_cents: 29_400, billing_collection: 'send_invoice',
      addon_seats_student: 2, addon_seats_premium: 1, has_billing_portal: true,
      seats_student: 10, seats_premium: 6, seats_researcher: 15, seats_unlimited: 4, seats_org_admin: 2,
    }),
  },
  trial: {
    name: 'Lakeside Evidence Centre',
    domain: 'lakeside-ec.org',
    members: 6,
    phi: false,
    seats: () => ({
      billing_mode: 'contract', contract_kind: 'trial', contract_starts_at: iso(-9), contract_ends_at: iso(21), access_ends_at: iso(21), trial_converts: true,
      has_billing_portal: false, can_add_seats: false, add_seats_blocker: 'Seats can be added once the trial converts to a contract.',
      seats_researcher: 5, seats_student: 2, seats_org_admin: 1, branding_enabled: false,
    }),
  },
  phi: {
    name: 'St Brigid Clinical Trials Unit',
    domain: 'stbrigid.org',
    members: 12,
    phi: true,
    seats: () => ({
      billing_mode: 'subscription', subscription_status: 'active', license_tier: 'medium', billing_interval: 'month',
      billing_collection: 'charge_automatically', current_period_end: iso(17), cancel_at_period_end: false, has_billing_portal: true,
      seats_researcher: 8, seats_premium: 4, seats_student: 2, seats_org_admin: 1,
    }),
  },
});

/** The console's organisation state of an account, made from a fixture. */
export function buildConsoleOrg(fixtureName, adminEmail, memberCount) {
  const fixture = ORG_FIXTURES[fixtureName];
  if (!fixture) throw new HttpError(400, { detail: `unknown organisation fixture ${fixtureName}` });
  const members = fixtureMembers(memberCount ?? fixture.members, fixture.domain, adminEmail);
  const seats = { ...BASE_SEATS, ...fixture.seats() };
  const contract = seats.billing_mode === 'contract';
  return {
    fixture: fixtureName,
    name: fixture.name,
    seats,
    members,
    invitations: [
      { id: 'oinv_1', email: `new.starter@${fixture.domain}`, org_role: 'researcher', created_at: iso(-2) },
      { id: 'oinv_2', email: `visiting.fellow@${fixture.domain}`, org_role: 'student', created_at: iso(-9) },
      { id: 'oinv_3', email: `stats.lead@${fixture.domain}`, org_role: 'premium', created_at: iso(-12) },
    ],
    settings: { sharing_mode: fixture.phi ? 'off' : 'org_only', phi_enabled: fixture.phi },
    storage: members.filter((_, i) => i % 3 !== 2).map((m, i) => ({ user_id: m.id, pdf_count: 3 + i * 4, total_bytes: (3 + i * 4) * 1_750_000 })),
    documents: contract ? documents(adminEmail) : [],
    exports: [
      { id: 'exp_1', member_name: 'Ruth Calder', member_email: `ruth.calder@${fixture.domain}`, job_count: 3, size_bytes: 18_400_000, created_at: iso(-14) },
      { id: 'exp_2', member_name: '', member_email: `j.ng@${fixture.domain}`, job_count: 1, size_bytes: 2_100_000, created_at: iso(-40) },
    ],
    activity: activityOf(members),
    portalSessions: 0,
  };
}

/** Seat counts follow the members: assigned seats are the members of each role. */
function seatRecord(org) {
  // A pending invitation holds a seat of its role, in its pool as in the total.
  const used = usedCounts([...org.members, ...org.invitations]);
  const seats = org.seats;
  for (const role of ROLES) seats[`used_${role === 'org-admin' ? 'org_admin' : role}`] = used[role];
  const roleKeys = ROLES.map((r) => (r === 'org-admin' ? 'org_admin' : r));
  seats.total_seats = roleKeys.reduce((n, k) => n + (seats[`seats_${k}`] ?? 0), 0);
  seats.total_used = roleKeys.reduce((n, k) => n + (seats[`used_${k}`] ?? 0), 0);
  return seats;
}

/** The caller's organisation when the caller administers it; 403 for everyone else. */
function adminOrg(record) {
  const org = record.org?.console;
  if (!org || record.account.org_role !== 'org-admin') {
    throw new HttpError(403, { detail: 'Only an admin of this organization can do this.' });
  }
  return org;
}

function memberOf(org, id) {
  const member = org.members.find((m) => m.id === id);
  if (!member) throw notFound('Member');
  return member;
}

function roleOf(input) {
  if (!ROLES.includes(input.org_role)) throw invalid('org_role', `Input should be ${ROLES.map((r) => `'${r}'`).join(', ')}`, 'enum');
  return input.org_role;
}

function emailOf(value, field = 'email') {
  if (typeof value !== 'string' || !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value.trim())) throw invalid(field, 'value is not a valid email address');
  return value.trim().toLowerCase();
}

function invite(org, email, role) {
  if (org.members.some((m) => m.email === email)) {
    const member = org.members.find((m) => m.email === email);
    member.org_role = role;
    return 'updated';
  }
  org.invitations.push({ id: `oinv_${org.invitations.length + 1}_${Date.now().toString(36)}`, email, org_role: role, created_at: new Date().toISOString() });
  return 'added';
}

/** The log filtered as the query asks. */
function filteredActivity(org, url) {
  const member = url.searchParams.get('member');
  const group = url.searchParams.get('action_group');
  const since = url.searchParams.get('since');
  const until = url.searchParams.get('until');
  const time = (value, name) => {
    const t = Date.parse(value);
    if (Number.isNaN(t)) throw new HttpError(422, { detail: [{ loc: ['query', name], msg: 'Input should be a valid datetime', type: 'datetime_parsing' }] });
    return t;
  };
  const from = since === null ? -Infinity : time(since, 'since');
  const to = until === null ? Infinity : time(until, 'until');
  return org.activity.filter((entry) => {
    const at = Date.parse(entry.created_at);
    return (member === null || entry.member_id === member) && (group === null || entry.group === group) && at >= from && at <= to;
  });
}

const csvCell = (v) => `"${String(v ?? '').replace(/"/g, '""')}"`;

function formFile(form) {
  const file = form?.get('file');
  if (!file || typeof file === 'string') throw invalid('file', 'Field required', 'missing');
  return file;
}

function changed(org, live, sub) {
  live.push({ type: 'org_changed', data: {}, sub });
}

/** The organisation's billing portal, for billing/portal?scope=org. */
export function orgBillingPortal(record) {
  const org = adminOrg(record);
  if (!org.seats.has_billing_portal) throw new HttpError(409, { detail: 'There is no billing account for this organization yet.' });
  org.portalSessions += 1;
  return [200, { url: `https://${PAYMENT_PORTAL_HOST}/p/session/org_${org.portalSessions}` }];
}

/** A member who is a person of the stand-in shows that person's own credits, as billing does. */
function withOwnCredits({ state, record }, member) {
  const email = member.email.toLowerCase();
  let person = (record.account.email ?? '').toLowerCase() === email ? record : null;
  for (const other of state?.records?.values() ?? []) if (!person && (other.account.email ?? '').toLowerCase() === email) person = other;
  if (!person) return member;
  const { monthly, purchased, total } = balanceOf(person);
  return { ...member, total_credits: total, credits_remaining: monthly, purchased_credits: purchased };
}

// Each handler gets the organisation after the admin check.
const gated = (handler) => (ctx) => handler({ ...ctx, org: adminOrg(ctx.record) });

/**
 * Paths the organisation set-up answers too: an account in no console organisation (one still
 * setting up) keeps the set-up's answer.
 */
function shared(method, pattern, handler) {
  const setup = ORGANIZATION_ROUTES.find(([m, p]) => m === method && p === pattern)?.[2];
  const console = gated(handler);
  return [method, pattern, (ctx) => (ctx.record.org?.console || !setup ? console(ctx) : setup(ctx))];
}

export const ORG_ADMIN_ROUTES = [
  [
    'GET',
    'organizations/:key/logo.img',
    ({ params, state }) => {
      const logo = state.uploadedLogos?.get(params.key);
      if (!logo) throw notFound('Logo');
      return [200, logo.bytes, { 'Content-Type': logo.type }];
    },
    { public: true },
  ],
  ['GET', 'organizations/members', gated((ctx) => [200, { members: ctx.org.members.map(({ busy, job_count, ...m }) => withOwnCredits(ctx, m)) }])],
  [
    'POST',
    'organizations/members',
    gated(({ org, body, live, sub }) => {
      const input = objectBody(body);
      const email = emailOf(input.email);
      const role = roleOf(input);
      if (org.seats.can_invite === false) throw new HttpError(409, { detail: org.seats.invite_blocker ?? 'Invitations are paused.' });
      invite(org, email, role);
      changed(org, live, sub);
      return [201, { email, org_role: role }];
    }),
  ],
  [
    'POST',
    'organizations/members/bulk',
    gated(({ org, body, live, sub }) => {
      const input = objectBody(body);
      if (!Array.isArray(input.members)) throw invalid('members', 'Input should be a valid list', 'list_type');
      let added = 0;
      let updated = 0;
      const errors = [];
      for (const entry of input.members) {
        try {
          const outcome = invite(org, emailOf(entry?.email), roleOf(entry ?? {}));
          if (outcome === 'added') added += 1;
          else updated += 1;
        } catch {
          errors.push(`${String(entry?.email ?? '?')}: not a valid address or role`);
        }
      }
      changed(org, live, sub);
      return [200, { added, updated, errors }];
    }),
  ],
  [
    'PATCH',
    'organizations/members/:id/role',
    gated(({ org, params, body, live, sub }) => {
      const member = memberOf(org, params.id);
      member.org_role = roleOf(objectBody(body));
      changed(org, live, sub);
      return [200, { id: member.id, org_role: member.org_role }];
    }),
  ],
  [
    'GET',
    'organizations/members/:id/removal-preview',
    gated(({ org, params }) => {
      const member = memberOf(org, params.id);
      return [200, { job_count: member.job_count, busy: member.busy }];
    }),
  ],
  [
    'DELETE',
    'organizations/members/:id',
    gated(({ org, params, live, sub }) => {
      const member = memberOf(org, params.id);
      if (member.busy) throw new HttpError(409, { detail: 'They have a screening running. Try again when it finishes.' });
      org.members = org.members.filter((m) => m !== member);
      org.storage = org.storage.filter((s) => s.user_id !== member.id);
      if (member.job_count > 0) {
        org.exports.unshift({ id: `exp_${member.id}`, member_name: member.name, member_email: member.email, job_count: member.job_count, size_bytes: member.job_count * 4_200_000, created_at: new Date().toISOString() });
      }
      changed(org, live, sub);
      return [204];
    }),
  ],
  [
    'DELETE',
    'organizations/members/:id/pdfs',
    gated(({ org, params }) => {
      const member = memberOf(org, params.id);
      const entry = org.storage.find((s) => s.user_id === member.id);
      const count = entry?.pdf_count ?? 0;
      // A member with a screening running keeps the PDFs it reads.
      const kept = member.busy ? Math.min(2, count) : 0;
      org.storage = org.storage.filter((s) => s !== entry);
      if (kept > 0) org.storage.push({ user_id: member.id, pdf_count: kept, total_bytes: kept * 1_750_000 });
      return [200, { deleted: count - kept, skipped_in_use: kept, failed: 0 }];
    }),
  ],
  [
    'POST',
    'organizations/members/:id/credits/checkout',
    gated(({ org, params, body }) => {
      const member = memberOf(org, params.id);
      const input = objectBody(body);
      if (!Number.isInteger(input.packs) || input.packs < 1 || input.packs > MAX_PACKS) {
        throw invalid('packs', `Input should be a whole number from 1 to ${MAX_PACKS}`, 'int_range');
      }
      if (member.org_role === 'unlimited') throw new HttpError(409, { detail: 'Unlimited members need no credits.' });
      return [200, { url: `https://checkout.stripe.com/c/pay/cs_test_member_${encodeURIComponent(member.id)}_${input.packs}` }];
    }),
  ],
  shared('GET', 'organizations/seats', ({ org }) => [200, seatRecord(org)]),
  [
    'POST',
    'organizations/seats/add',
    gated(({ org, body, live, sub }) => {
      const input = objectBody(body);
      const counts = {};
      for (const pool of POOLS) {
        const value = input[pool] ?? 0;
        if (!Number.isInteger(value) || value < 0 || value > MAX_SEAT_ADDITION) {
          throw invalid(pool, `Input should be a whole number from 0 to ${MAX_SEAT_ADDITION}`, 'int_range');
        }
        counts[pool] = value;
      }
      if (POOLS.every((p) => counts[p] === 0)) throw invalid('seats', 'Add at least one seat');
      if (!org.seats.can_add_seats) throw new HttpError(409, { detail: org.seats.add_seats_blocker ?? 'Seats cannot be added now.' });
      const contract = org.seats.billing_mode === 'contract';
      for (const pool of POOLS) {
        org.seats[`seats_${pool}`] = (org.seats[`seats_${pool}`] ?? 0) + counts[pool];
        if (contract) org.seats[`addon_seats_${pool}`] = (org.seats[`addon_seats_${pool}`] ?? 0) + counts[pool];
      }
      changed(org, live, sub);
      return [200, seatRecord(org)];
    }),
  ],
  ['GET', 'organizations/invitations', gated(({ org }) => [200, { invitations: org.invitations }])],
  [
    'POST',
    'organizations/invitations/:id/resend',
    gated(({ org, params }) => {
      if (!org.invitations.some((i) => i.id === params.id)) throw notFound('Invitation');
      return [200, { resent: true }];
    }),
  ],
  [
    'DELETE',
    'organizations/invitations/:id',
    gated(({ org, params, live, sub }) => {
      const before = org.invitations.length;
      org.invitations = org.invitations.filter((i) => i.id !== params.id);
      if (org.invitations.length === before) throw notFound('Invitation');
      changed(org, live, sub);
      return [204];
    }),
  ],
  ['GET', 'organizations/settings', gated(({ org }) => [200, org.settings])],
  [
    'PATCH',
    'organizations/settings',
    gated(({ org, body, record }) => {
      const input = objectBody(body);
      if (!SHARING_MODES.includes(input.sharing_mode)) throw invalid('sharing_mode', "Input should be 'off', 'org_only' or 'anyone'", 'enum');
      if (input.sharing_mode === 'anyone' && org.settings.phi_enabled) {
        throw new HttpError(422, { detail: 'An organization that handles patient data cannot share outside itself.' });
      }
      org.settings.sharing_mode = input.sharing_mode;
      record.account.organization_sharing_mode = input.sharing_mode;
      return [200, { sharing_mode: input.sharing_mode }];
    }),
  ],
  ['GET', 'organizations/storage', gated(({ org }) => [200, { members: org.storage }])],
  shared('GET', 'organizations/documents', ({ org }) => [200, { documents: org.documents }]),
  shared('GET', 'organizations/documents/:document/download', ({ org, params, base }) => {
    if (!org.documents.some((d) => d.id === params.document)) throw notFound('Document');
    return [200, { url: `${base}/api/v1/organizations/documents/${encodeURIComponent(params.document)}/file` }];
  }),
  shared('GET', 'organizations/documents/:document/file', ({ org, params }) => {
    const doc = org.documents.find((d) => d.id === params.document);
    if (!doc) throw notFound('Document');
    return [200, makePdf([`${doc.original_filename}\nSigned agreement (stand-in copy)`], { title: doc.original_filename }), { 'Content-Type': 'application/pdf' }];
  }),
  ['GET', 'organizations/exports', gated(({ org }) => [200, { exports: org.exports }])],
  [
    'GET',
    'organizations/exports/:id/download',
    gated(({ org, params }) => {
      if (!org.exports.some((x) => x.id === params.id)) throw notFound('Export');
      return [200, { url: `https://folvendrix.r2.cloudflarestorage.com/org-exports/${encodeURIComponent(params.id)}.zip` }];
    }),
  ],
  [
    'GET',
    'organizations/activity',
    gated(({ org, url }) => {
      const limit = intQuery(url, 'limit', 50, 1, 200);
      const offset = intQuery(url, 'offset', 0, 0, 1_000_000);
      const items = filteredActivity(org, url);
      return [200, { items: items.slice(offset, offset + limit).map(({ group, member_id, ...entry }) => entry), total: items.length }];
    }),
  ],
  [
    'GET',
    'organizations/activity.csv',
    gated(({ org, url }) => {
      const rows = filteredActivity(org, url);
      const lines = ['time,member,email,action,outcome,project,ip', ...rows.map((r) => [r.created_at, r.member_name, r.member_email, r.action, r.outcome, r.project, r.ip].map(csvCell).join(','))];
      return [200, Buffer.from(`${lines.join('\n')}\n`), { 'Content-Type': 'text/csv', 'Content-Disposition': 'attachment; filename="organization-activity.csv"' }];
    }),
  ],
  [
    'PUT',
    'organizations/logo',
    gated(async ({ org, form, record, state }) => {
      const file = formFile(form);
      if (!LOGO_TYPES.includes(file.type)) throw new HttpError(415, { detail: 'Upload a PNG, JPG or WebP image.' });
      if (file.size > LOGO_LIMIT) throw new HttpError(413, { detail: 'The logo must be 2 MB or smaller.' });
      // Logos are public images: kept on the service state under a fresh key per upload.
      state.uploadedLogos ??= new Map();
      const key = state.newId('logo');
      state.uploadedLogos.set(key, { type: file.type, bytes: Buffer.from(await file.arrayBuffer()) });
      org.seats.logo_url = `/api/v1/organizations/${key}/logo.img`;
      record.account.organization_logo_url = org.seats.logo_url;
      return [200, { logo_url: org.seats.logo_url }];
    }),
  ],
  [
    'DELETE',
    'organizations/logo',
    gated(({ org, record }) => {
      org.seats.logo_url = null;
      record.account.organization_logo_url = null;
      return [204];
    }),
  ],
  [
    'PUT',
    'organizations/branding',
    gated(({ org, body, record }) => {
      const input = objectBody(body);
      const reply = {};
      for (const [field, key] of [['brand_color', 'brand_color'], ['pattern_color', 'brand_pattern_color']]) {
        if (!(field in input)) continue;
        const value = input[field];
        if (value !== null && (typeof value !== 'string' || !HEX.test(value))) {
          throw new HttpError(422, { detail: { message: 'Use a colour like #1a2b3c.', code: field } });
        }
        org.seats[key] = value;
        reply[key] = value;
      }
      if (!org.seats.branding_enabled) throw new HttpError(403, { detail: 'Custom branding is not part of this plan.' });
      record.account.organization_brand_color = org.seats.brand_color;
      record.account.organization_pattern_color = org.seats.brand_pattern_color;
      return [200, reply];
    }),
  ],
  [
    'DELETE',
    'organizations',
    gated(({ org, record }) => {
      if (org.seats.billing_mode === 'contract') throw new HttpError(409, { detail: 'An organization on a contract is closed through your Folvendrix contact.' });
      record.org.console = null;
      Object.assign(record.account, { org_role: null, organization_name: null, organization_logo_url: null, organization_brand_color: null, role: 'free' });
      return [204];
    }),
  ],
];

/** Test controls: put the signed-in account into a fixture organisation with a given role. */
export const orgAdminControls = {
  'POST /__control/org-admin': ({ ctx, body }) => {
    const input = body ?? {};
    const sub = typeof input.sub === 'string' ? input.sub : ctx.defaultSub;
    const record = ctx.state.of(sub);
    const role = input.role ?? 'org-admin';
    if (!ROLES.includes(role)) throw new HttpError(400, { detail: `unknown role ${role}` });
    const org = buildConsoleOrg(input.fixture ?? 'subscription', record.account.email, Number.isInteger(input.memberCount) ? input.memberCount : undefined);
    if (input.seats && typeof input.seats === 'object') Object.assign(org.seats, input.seats);
    if (Array.isArray(input.invitations)) org.invitations = input.invitations;
    if (Array.isArray(input.members)) org.members = input.members;
    orgOf(record).console = org;
    Object.assign(record.account, {
      org_role: role,
      organization_name: input.name === undefined ? org.name : input.name,
      organization_phi_enabled: org.settings.phi_enabled,
      organization_logo_url: null,
      organization_brand_color: org.seats.brand_color,
    });
    if (input.name !== undefined) org.name = input.name;
    return { fixture: org.fixture, role, members: org.members.length };
  },
};
