// The platform console's side of the service: metrics and model spend, every account, every
// organisation with its contract, seats, documents and deletion, onboardings, and the read-only
// lists. Every admin/ path answers 403 unless the caller's account is staff (role "admin"): the
// page's redirect is no protection. The records are shared by all callers of one stand-in run.
import { HttpError } from '../http.mjs';
import { makePdf } from '../pdf.mjs';
import { intQuery, invalid, notFound, objectBody } from './helpers.mjs';
import { ORG_FIXTURES, POOLS, ROLES, buildConsoleOrg } from './org_admin.mjs';

const DAY = 86_400_000;
const iso = (offsetDays) => new Date(Date.now() + offsetDays * DAY).toISOString();
const STORAGE = 'https://folvendrix.r2.cloudflarestorage.com';
const CHECKOUT_HOST = 'checkout.stripe.com';
const PDF_LIMIT = 26_214_400;
const PLAN_ROLES = ['free', 'student', 'premium', 'researcher', 'unlimited'];
const SHARING = ['off', 'org_only', 'anyone'];
const DELETE_PHRASE = 'permanently delete';
const TIER_PRICES = { small: 6000, medium: 15000, large: 36000 };
const SEAT_MONTHLY = { researcher: 49, student: 25 };

// One set of platform records per stand-in state: a reset makes a new record map.
const platforms = new WeakMap();

export function platformOf(state) {
  let platform = platforms.get(state.records);
  if (!platform) {
    platform = seedPlatform();
    platforms.set(state.records, platform);
  }
  return platform;
}

function staffOnly(record) {
  if (record.account.role !== 'admin') throw new HttpError(403, { detail: 'Only platform staff can do this.' });
}

// ---- Fixtures ----

const PEOPLE = ['Amara Okafor', 'Bruno Lindqvist', 'Chen Haddad', 'Dalia Moreau', 'Emeka Tanaka', 'Freya Silva', 'Goran Novak', 'Hana Adeyemi', 'Ines Kowalski', 'Jonas Brennan', 'Kiri Farouk', 'Lucia Ivanova', 'Mateo Okafor', 'Nadia Lindqvist', 'Omar Haddad', 'Priya Moreau', 'Quinn Tanaka', 'Rosa Silva', 'Sami Novak', 'Tomas Adeyemi'];
const DOMAINS = ['uni-bergen.edu', 'stats.example.org', 'kcl.example.ac.uk', 'evidence.example.com'];

function seedUsers(orgs) {
  const harbour = orgs.find((o) => o.name === 'Harbour University Hospital');
  const lakeside = orgs.find((o) => o.name === 'Lakeside Evidence Centre');
  const base = (id, fields) => ({
    id, role: 'researcher', org_role: null, organization_id: null, organization_name: null, credits_remaining: 250, is_active: true,
    scheduled_deletion_at: null, deleted_at: null, subscription_status: null, is_last_org_admin: false, can_change_role: true,
    created_at: iso(-200), name: null, ...fields,
  });
  const users = [
    base('usr_staff', { email: 'rhea@support.folvendrix.com', name: 'Rhea Support', role: 'admin', credits_remaining: 0, created_at: iso(-700) }),
    base('usr_lastadmin', { email: 'olu.admin@lakeside-ec.org', name: 'Olu Bankole', role: 'researcher', org_role: 'org-admin', organization_id: lakeside.id, organization_name: lakeside.name, is_last_org_admin: true, credits_remaining: 2900 }),
    base('usr_harbour_admin', { email: 'mira.holt@harbour-uh.org', name: 'Mira Holt', org_role: 'org-admin', organization_id: harbour.id, organization_name: harbour.name, credits_remaining: 3000 }),
    base('usr_pending', { email: 'leaving.soon@stats.example.org', name: 'Kai Leaving', role: 'premium', is_active: false, scheduled_deletion_at: iso(23), subscription_status: 'canceled', credits_remaining: 40 }),
    base('usr_tomb', { email: 'deleted-user-9f2c@tombstone.invalid', role: 'free', is_active: false, deleted_at: iso(-12), credits_remaining: 0, created_at: iso(-400) }),
    base('usr_new', { email: 'new.signup@uni-bergen.edu', role: 'free', credits_remaining: 0, can_change_role: false, created_at: iso(-1) }),
    base('usr_sub', { email: 'paying.customer@evidence.example.com', name: 'Pat Payer', role: 'premium', subscription_status: 'active', credits_remaining: 1340 }),
  ];
  PEOPLE.forEach((name, i) => {
    const [first, last] = name.toLowerCase().split(' ');
    const inOrg = i % 4 === 0 ? harbour : null;
    users.push(base(`usr_${i + 1}`, {
      email: `${first}.${last}@${DOMAINS[i % DOMAINS.length]}`, name,
      role: ['student', 'premium', 'researcher', 'free', 'researcher'][i % 5],
      org_role: inOrg ? ['researcher', 'student', 'premium'][i % 3] : null,
      organization_id: inOrg?.id ?? null, organization_name: inOrg?.name ?? null,
      credits_remaining: [120, 2450, 18, 0, 990][i % 5] + i * 7,
      subscription_status: i % 6 === 1 ? 'active' : i % 6 === 4 ? 'past_due' : null,
      is_active: i % 11 !== 7,
      created_at: iso(-10 - i * 9),
    }));
  });
  return users;
}

/** An organisation record of the platform list, from a console fixture with changes. */
function orgRecord(id, fixture, changes = {}) {
  const org = buildConsoleOrg(fixture, `admin@${ORG_FIXTURES[fixture].domain}`);
  const seats = { ...org.seats };
  const record = {
    id, name: org.name, is_active: true, contract_kind: null, contract_starts_at: null, contract_ends_at: null, access_ends_at: null,
    renewal_due: false, trial_requires_billing: false, trial_converts: false, converted_ends_at: null, billing_setup_at: null,
    bank_verification_pending: false, awaiting_billing: false, first_payment_pending: false, payment_failed_at: null,
    contract_subscription_id: null, contract_billing_status: null, stripe_customer_id: null, billing_collection: null, billing_interval: null,
    billing_amount_cents: null, added_seats_cents: 0, has_self_serve_subscription: false, subscription_status: null,
    member_count: org.members.length, phi_enabled: org.settings.phi_enabled, baa_signed_at: org.settings.phi_enabled ? iso(-300) : null,
    job_retention_days: null, sharing_mode: org.settings.sharing_mode, primary_contact_email: `admin@${ORG_FIXTURES[fixture].domain}`,
    org_admins: [{ id: `${id}_admin`, name: 'Tess Tester', email: `admin@${ORG_FIXTURES[fixture].domain}` }], pending_org_admin_invites: [],
    logo_url: null, branding_enabled: seats.branding_enabled, brand_color: seats.brand_color, brand_pattern_color: seats.brand_pattern_color,
    seat_rates: {}, seats_student: 0, seats_premium: 0, seats_researcher: 0, seats_unlimited: 0, seats_org_admin: 1,
    addon_seats_student: 0, addon_seats_premium: 0, addon_seats_researcher: 0, addon_seats_unlimited: 0,
  };
  for (const key of Object.keys(record)) if (key in seats && !['payment_failed_at'].includes(key)) record[key] = seats[key] ?? record[key];
  if (seats.billing_mode === 'subscription') Object.assign(record, { billing_mode: 'subscription', has_self_serve_subscription: true });
  else record.billing_mode = seats.billing_mode;
  record.members = org.members.map((m) => ({ email: m.email, name: m.name, org_role: m.org_role }));
  record.jobs = org.members.reduce((n, m) => n + m.job_count, 0);
  record.running_jobs = org.members.filter((m) => m.busy).length;
  record.pending_invitations = org.invitations.length;
  record.subscriptions = record.has_self_serve_subscription || record.contract_subscription_id ? 1 : 0;
  return Object.assign(record, changes);
}

function seedOrganisations() {
  const contract = (over) => ({ billing_mode: 'contract', contract_kind: 'contract', billing_collection: 'send_invoice', billing_interval: 'year', billing_amount_cents: 2_400_000, ...over });
  return [
    orgRecord('org_northwind', 'subscription', { subscription_status: 'active', stripe_customer_id: 'cus_NW1001' }),
    orgRecord('org_harbour', 'contract', {
      contract_starts_at: iso(-120), contract_ends_at: iso(245), access_ends_at: iso(275), billing_setup_at: iso(-118),
      contract_subscription_id: 'sub_HB2002', contract_billing_status: 'active', stripe_customer_id: 'cus_HB2002',
      seat_rates: { student: 2500, researcher: 4900 }, added_seats_cents: 29_400,
    }),
    orgRecord('org_lakeside', 'trial', { trial_converts: true, trial_requires_billing: true, converted_ends_at: iso(386), billing_interval: 'month', billing_amount_cents: 180_000, billing_collection: 'charge_automatically' }),
    orgRecord('org_brigid', 'phi', { subscription_status: 'active', stripe_customer_id: 'cus_SB3003', job_retention_days: 365 }),
    orgRecord('org_fjord', 'contract', contract({ name: 'Fjord Institute of Public Health', payment_failed_at: iso(-3), contract_starts_at: iso(-60), contract_ends_at: iso(305), billing_setup_at: iso(-59), contract_subscription_id: 'sub_FJ4004', contract_billing_status: 'past_due', stripe_customer_id: 'cus_FJ4004', billing_collection: 'charge_automatically' })),
    orgRecord('org_meridian', 'contract', contract({ name: 'Meridian Cancer Collaborative', awaiting_billing: true, bank_verification_pending: true, contract_starts_at: iso(2), contract_ends_at: iso(366), stripe_customer_id: 'cus_MC5005' })),
    orgRecord('org_aurora', 'contract', contract({ name: 'Aurora Paediatric Network', awaiting_billing: true, contract_starts_at: iso(5), contract_ends_at: iso(369) })),
    orgRecord('org_cedar', 'contract', contract({ name: 'Cedar Valley Medical School', first_payment_pending: true, contract_starts_at: iso(-1), contract_ends_at: iso(363), billing_setup_at: iso(-1), contract_subscription_id: 'sub_CV6006', contract_billing_status: 'incomplete', stripe_customer_id: 'cus_CV6006' })),
    orgRecord('org_granite', 'contract', contract({ name: 'Granite State Evidence Hub', contract_starts_at: iso(-400), contract_ends_at: iso(-40), access_ends_at: iso(-10), renewal_due: true, billing_setup_at: iso(-399), stripe_customer_id: 'cus_GS7007' })),
    orgRecord('org_orchid', 'contract', contract({ name: 'Orchid Women’s Health Trust', contract_starts_at: iso(-355), contract_ends_at: iso(-10), access_ends_at: iso(20), renewal_due: true, billing_setup_at: iso(-354), contract_subscription_id: 'sub_OW8008', contract_billing_status: 'canceled', stripe_customer_id: 'cus_OW8008' })),
    orgRecord('org_tidewater', 'contract', contract({ name: 'Tidewater Pharmacology Group', contract_starts_at: iso(-340), contract_ends_at: iso(12), access_ends_at: iso(42), renewal_due: true, billing_setup_at: iso(-339), contract_subscription_id: 'sub_TP9009', contract_billing_status: 'active', stripe_customer_id: 'cus_TP9009', billing_interval: 'quarter', billing_amount_cents: 750_000 })),
    orgRecord('org_willow', 'contract', contract({ name: 'Willow Hospice Research', contract_starts_at: iso(-90), contract_ends_at: iso(275), access_ends_at: iso(305), billing_setup_at: iso(-89), contract_subscription_id: 'sub_WH1010', contract_billing_status: 'canceled', stripe_customer_id: 'cus_WH1010', billing_collection: 'charge_automatically', billing_interval: 'month', billing_amount_cents: 210_000 })),
    orgRecord('org_basalt', 'subscription', { name: 'Basalt Rehabilitation Research', is_active: false, subscription_status: 'canceled', member_count: 4 }),
  ];
}

function doc(id, name, email, days) {
  return { id, original_filename: name, size_bytes: 180_000 + id.length * 9_311, created_at: iso(days), uploaded_by_email: email };
}

function seedPlatform() {
  const organizations = seedOrganisations();
  const users = seedUsers(organizations);
  const onboardings = [
    { id: 'onb_1', organization_name: 'Riverside Geriatrics Unit', email: 'lead@riverside-gu.org', status: 'invited', note: 'Pilot for 12 seats, follow up with procurement in March.', documents: [] },
    { id: 'onb_2', organization_name: 'Kestrel Dental Evidence Group', email: 'ops@kestrel-deg.org', status: 'submitted', note: '', documents: [doc('cdoc_k1', 'kestrel-order-form-signed.pdf', 'ops@kestrel-deg.org', -2)] },
    { id: 'onb_5', organization_name: 'Sable Island Rural Health', email: 'director@sable-rh.ca', status: 'submitted', note: 'Wants the invoice in CAD; finance contact is Jo.', documents: [doc('cdoc_s1', 'sable-order-form.pdf', 'director@sable-rh.ca', -4), doc('cdoc_s2', 'sable-order-form-v2-signed.pdf', 'director@sable-rh.ca', -1)] },
    { id: 'onb_3', organization_name: 'Harbour University Hospital', email: 'mira.holt@harbour-uh.org', status: 'completed', note: '', documents: [doc('cdoc_h1', 'harbour-msa-signed.pdf', 'mira.holt@harbour-uh.org', -121)], organization_id: 'org_harbour' },
    { id: 'onb_4', organization_name: 'Pinecrest Nursing Studies', email: 'dean@pinecrest.edu', status: 'canceled', note: 'Went with another vendor.', documents: [] },
  ];
  const orgDocuments = {
    org_harbour: [doc('cdoc_h1', 'harbour-msa-signed.pdf', 'mira.holt@harbour-uh.org', -121), doc('cdoc_h2', 'harbour-seat-amendment.pdf', 'rhea@support.folvendrix.com', -30)],
    org_fjord: [doc('cdoc_f1', 'fjord-agreement-2026.pdf', 'finance@fjord-iph.no', -61)],
  };
  const removals = {
    org_harbour: [
      { id: 'rem_1', email: 'departed.fellow@harbour-uh.org', name: 'Ade Fellow', removed_at: iso(-6), reinvite_from: iso(24), blocked: true, override_at: null, override_by_email: null },
      { id: 'rem_2', email: 'returning.nurse@harbour-uh.org', name: '', removed_at: iso(-20), reinvite_from: iso(10), blocked: false, override_at: iso(-2), override_by_email: 'rhea@support.folvendrix.com' },
    ],
  };
  const exports = [
    { id: 'oexp_1', organization_id: 'org_harbour', organization_name: 'Harbour University Hospital', subject: 'member', member_email: 'departed.fellow@harbour-uh.org', job_count: 3, size_bytes: 18_400_000, created_at: iso(-6) },
    { id: 'oexp_2', organization_id: 'org_gone', organization_name: 'Saltmarsh Allergy Clinic', subject: 'organization', member_email: null, job_count: 14, size_bytes: 96_000_000, created_at: iso(-33) },
  ];
  const audit = [
    { id: 'aud_1', action: 'user_deletion_scheduled', actor_email: 'rhea@support.folvendrix.com', target_email: 'leaving.soon@stats.example.org', reason: 'User asked through support', created_at: iso(-7) },
    { id: 'aud_2', action: 'user_deletion_executed', actor_email: 'rhea@support.folvendrix.com', target_email: 'deleted-user-9f2c@tombstone.invalid', reason: null, created_at: iso(-12) },
    { id: 'aud_3', action: 'user_deletion_cancelled', actor_email: 'rhea@support.folvendrix.com', target_email: 'amara.okafor@uni-bergen.edu', reason: null, created_at: iso(-15) },
    { id: 'aud_4', action: 'org_contract_saved', actor_email: 'rhea@support.folvendrix.com', target_email: null, reason: 'Harbour University Hospital', created_at: iso(-30) },
  ];
  const titles = ['Statins in elderly care', 'Remote CBT for insomnia', 'Paediatric asthma biologics', 'Falls prevention review', 'SGLT2 and renal outcomes', 'Vitamin D and fractures'];
  const jobs = users.filter((u) => !u.deleted_at && u.role !== 'admin').slice(0, 18).map((u, i) => ({
    id: `ajob_${i + 1}`, review_title: titles[i % titles.length], user_email: u.email, organization_name: u.organization_name,
    status: ['complete', 'running', 'pending', 'failed', 'complete', 'queued_for_review'][i % 6], created_at: iso(-i * 1.7),
  }));
  return { organizations, users, onboardings, orgDocuments, removals, exports, audit, jobs, credits: {}, nextId: 1 };
}

// ---- Checks ----

const newId = (platform, prefix) => `${prefix}_${(platform.nextId += 1)}`;

function userOf(platform, id) {
  const user = platform.users.find((u) => u.id === id);
  if (!user || user.deleted_at) throw notFound('User');
  return user;
}

function changeable(user) {
  if (user.role === 'admin') throw new HttpError(403, { detail: "Platform admins can't be modified from this console." });
}

function keepsAnAdmin(user) {
  if (user.is_last_org_admin && user.is_active) {
    throw new HttpError(409, { detail: 'Assign another org-admin before deactivating the last one.' });
  }
}

function wholeAtLeastOne(input, field) {
  const value = input[field];
  if (typeof value !== 'number' || !Number.isInteger(value) || value < 1) throw invalid(field, 'Input should be a whole number of at least 1', 'greater_than_equal');
  return value;
}

function textOf(input, field, { required = true } = {}) {
  const value = input[field];
  if (value === null || value === undefined) {
    if (required) throw invalid(field, 'Field required', 'missing');
    return null;
  }
  if (typeof value !== 'string') throw invalid(field, 'Input should be a valid string', 'string_type');
  const trimmed = value.trim();
  if (required && trimmed === '') throw invalid(field, 'String should have at least 1 character', 'string_too_short');
  return trimmed;
}

function emailOf(input, field = 'email') {
  const value = textOf(input, field);
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(value)) throw invalid(field, 'value is not a valid email address');
  return value.toLowerCase();
}

function orgOf(platform, id) {
  const org = platform.organizations.find((o) => o.id === id);
  if (!org) throw notFound('Organization');
  return org;
}

function onboardingOf(platform, id) {
  const onboarding = platform.onboardings.find((o) => o.id === id);
  if (!onboarding) throw notFound('Onboarding');
  return onboarding;
}

const isOpen = (onboarding) => onboarding.status === 'invited' || onboarding.status === 'submitted';

function pdfOf(form) {
  const file = form?.get('file');
  if (!file || typeof file === 'string') throw invalid('file', 'Field required', 'missing');
  if (file.type !== 'application/pdf') throw new HttpError(415, { detail: 'Only PDF documents can be uploaded.' });
  if (file.size > PDF_LIMIT) throw new HttpError(413, { detail: 'The document must be 25 MB or smaller.' });
  return file;
}

function allDocuments(platform) {
  return [...Object.values(platform.orgDocuments).flat(), ...platform.onboardings.flatMap((o) => o.documents)];
}

function audit(platform, record, action, target, reason = null) {
  platform.audit.unshift({ id: newId(platform, 'aud'), action, actor_email: record.account.email, target_email: target, reason, created_at: new Date().toISOString() });
}

function summaryOf(platform, user) {
  const stored = platform.credits[user.id];
  if (stored) return stored;
  const figures = (scale) => ({ granted: 100 * scale, bought: 1000 * (scale > 1 ? 1 : 0), spent: 340 * scale, refunded: 12 * scale });
  platform.credits[user.id] = { this_month: figures(1), all_time: figures(4), movements: [] };
  return platform.credits[user.id];
}

/** Seat preview: the licence tier follows the head count. */
function tierOf(total) {
  return total >= 50 ? 'large' : total >= 20 ? 'medium' : 'small';
}

function seatPair(input) {
  const pair = {};
  for (const field of ['seats_researcher', 'seats_student']) {
    const value = input[field];
    if (typeof value !== 'number' || !Number.isInteger(value) || value < 0) throw invalid(field, 'Input should be a whole number of at least 0');
    pair[field] = value;
  }
  return pair;
}

function seatPreview(org, pair) {
  const cost = (r, s) => r * SEAT_MONTHLY.researcher + s * SEAT_MONTHLY.student;
  const heads = (r, s) => r + s + (org.seats_premium ?? 0) + (org.seats_unlimited ?? 0);
  const current = tierOf(heads(org.seats_researcher, org.seats_student));
  const next = tierOf(heads(pair.seats_researcher, pair.seats_student));
  return {
    current_monthly_total: cost(org.seats_researcher, org.seats_student),
    new_monthly_total: cost(pair.seats_researcher, pair.seats_student),
    current_license_tier: current,
    new_license_tier: next,
    annual_license: TIER_PRICES[next],
  };
}

const DATE_TIME = /^\d{4}-\d{2}-\d{2}T/;

function timeField(input, field, { required = false } = {}) {
  const value = input[field];
  if (value === null || value === undefined) {
    if (required) throw invalid(field, 'Field required', 'missing');
    return null;
  }
  if (typeof value !== 'string' || !DATE_TIME.test(value) || Number.isNaN(Date.parse(value))) throw invalid(field, 'Input should be a valid datetime', 'datetime_parsing');
  return value;
}

/** The contract body as the editor sends it, checked; the fields to store. */
function contractOf(input) {
  const body = objectBody(input);
  if (!['contract', 'trial'].includes(body.kind)) throw invalid('kind', "Input should be 'contract' or 'trial'", 'enum');
  const ends = timeField(body, 'ends_at', { required: true });
  const starts = timeField(body, 'starts_at');
  if (starts && Date.parse(ends) <= Date.parse(starts)) throw new HttpError(422, { detail: 'The contract must end after it starts.' });
  const out = { contract_kind: body.kind, contract_starts_at: starts ?? new Date().toISOString(), contract_ends_at: ends, billing_mode: 'contract' };
  for (const pool of POOLS) {
    const v = body[`seats_${pool}`] ?? 0;
    if (!Number.isInteger(v) || v < 0) throw invalid(`seats_${pool}`, 'Input should be a whole number of at least 0');
    out[`seats_${pool}`] = v;
  }
  if (!Number.isInteger(body.seats_org_admin) || body.seats_org_admin < 1) throw invalid('seats_org_admin', 'Input should be a whole number of at least 1');
  out.seats_org_admin = body.seats_org_admin;
  out.seat_rates = body.seat_rates && typeof body.seat_rates === 'object' ? body.seat_rates : {};
  if (body.kind === 'contract' && !(Number.isInteger(body.billing_amount_cents) && body.billing_amount_cents > 0)) {
    throw invalid('billing_amount_cents', 'A contract needs an amount greater than 0');
  }
  Object.assign(out, {
    billing_collection: body.billing_collection ?? null,
    billing_interval: body.billing_interval ?? null,
    billing_amount_cents: body.billing_amount_cents ?? null,
    trial_requires_billing: body.trial_requires_billing === true,
    trial_converts: body.trial_converts === true,
    converted_ends_at: timeField(body, 'converted_ends_at'),
  });
  if (typeof body.stripe_customer_id === 'string' && body.stripe_customer_id !== '') {
    if (!body.stripe_customer_id.startsWith('cus_')) throw invalid('stripe_customer_id', 'Stripe customer ids start with cus_.');
    out.stripe_customer_id = body.stripe_customer_id;
  }
  return { fields: out, renew: body.renew === true };
}

// ---- Routes ----

// Each handler gets the platform records after the staff check.
const staff = (handler) => (ctx) => {
  staffOnly(ctx.record);
  return handler({ ...ctx, platform: platformOf(ctx.state) });
};

function page(list, url, max = 200) {
  const limit = intQuery(url, 'limit', 50, 1, max);
  const offset = intQuery(url, 'offset', 0, 0, 1_000_000);
  return list.slice(offset, offset + limit);
}

function monthKey(date) {
  return date.toISOString().slice(0, 7);
}

function spendReport(platform, month) {
  const scale = month === monthKey(new Date()) ? 1 : 0.7;
  const users = platform.users.filter((u) => !u.deleted_at && u.role !== 'admin').slice(0, 9).map((u, i) => {
    const prompt = Math.round((3_400_000 - i * 360_000) * scale);
    const completion = Math.round(prompt * 0.18);
    return {
      user_id: u.id, name: u.name, email: u.email, role: u.role, calls: Math.round((5200 - i * 540) * scale),
      prompt_tokens: prompt, cached_tokens: Math.round(prompt * 0.41), completion_tokens: completion, reasoning_tokens: Math.round(completion * 0.3),
      total_tokens: prompt + completion, est_usd: [62.4, 50, 31.77, 12.5, 5.5, 2.31, 0.84, 0.00423, 0.0011][i] * scale,
      credits_spent: Math.round((9800 - i * 1000) * scale),
    };
  });
  const sum = (key) => users.reduce((n, u) => n + u[key], 0);
  const n = users.length;
  const byModel = [
    { model: 'lumen-small', purpose: 'abstract_screening', calls: 24_110, prompt_tokens: 9_800_000, completion_tokens: 1_100_000, est_usd: 98.3, priced: true },
    { model: 'lumen-large', purpose: 'data_extraction', calls: 610, prompt_tokens: 4_100_000, completion_tokens: 1_900_000, est_usd: 61.2, priced: true },
    { model: 'local-rerank-2', purpose: 'search_assist', calls: 1_030, prompt_tokens: 220_000, completion_tokens: 40_000, est_usd: 0, priced: false },
  ];
  return {
    available_months: [0, 1, 2, 3].map((back) => monthKey(new Date(Date.UTC(new Date().getUTCFullYear(), new Date().getUTCMonth() - back, 1)))),
    month, users_with_spend: n, prompt_tokens: sum('prompt_tokens'), completion_tokens: sum('completion_tokens'), est_usd: sum('est_usd'),
    avg_prompt_tokens_per_user: n ? sum('prompt_tokens') / n : 0, avg_completion_tokens_per_user: n ? sum('completion_tokens') / n : 0,
    avg_total_tokens_per_user: n ? sum('total_tokens') / n : 0, avg_est_usd_per_user: n ? sum('est_usd') / n : 0,
    alert_threshold_usd: 50, over_alert_threshold: users.filter((u) => u.est_usd >= 50).length, users, by_model: byModel,
  };
}

function visibleOrg(org) {
  const { members, jobs, running_jobs, pending_invitations, subscriptions, ...record } = org;
  return record;
}

const ROUTES = [
  ['GET', 'admin/metrics', staff(({ platform }) => {
    const live = platform.users.filter((u) => !u.deleted_at);
    const byRole = {};
    for (const u of live) byRole[u.role] = (byRole[u.role] ?? 0) + 1;
    return [200, {
      total_users: live.length, total_organizations: platform.organizations.length,
      active_individual_subscriptions: live.filter((u) => u.subscription_status === 'active').length,
      active_org_subscriptions: platform.organizations.filter((o) => o.subscription_status === 'active' || o.contract_billing_status === 'active').length,
      running_jobs: platform.jobs.filter((j) => j.status === 'running').length, users_by_role: byRole,
    }];
  })],
  ['GET', 'admin/metrics/llm_spend', staff(({ platform, url }) => {
    intQuery(url, 'limit', 100, 1, 500);
    const month = url.searchParams.get('month') ?? monthKey(new Date());
    if (!/^\d{4}-\d{2}$/.test(month)) throw new HttpError(422, { detail: 'Give the month as YYYY-MM.' });
    return [200, spendReport(platform, month)];
  })],

  // Accounts
  ['GET', 'admin/users', staff(({ platform, url }) => {
    const search = (url.searchParams.get('search') ?? '').trim().toLowerCase();
    const found = platform.users.filter((u) => u.email.includes(search));
    return [200, { users: page(found, url, 50), total: found.length }];
  })],
  ['POST', 'admin/users/provision', staff(({ platform, body, record }) => {
    const input = objectBody(body);
    const email = emailOf(input);
    if (!PLAN_ROLES.includes(input.role) || input.role === 'unlimited') throw invalid('role', "Input should be 'free', 'student', 'premium' or 'researcher'", 'enum');
    const reason = input.role === 'free' ? null : textOf(input, 'comp_reason');
    if (reason !== null && reason.length < 10) throw invalid('comp_reason', 'Give a reason of at least 10 characters for a paid role.');
    let user = platform.users.find((u) => u.email === email);
    if (user?.role === 'admin') changeable(user);
    if (!user) {
      user = { id: newId(platform, 'usr'), email, name: null, role: 'free', org_role: null, organization_id: null, organization_name: null, credits_remaining: 0, is_active: true, scheduled_deletion_at: null, deleted_at: null, subscription_status: null, is_last_org_admin: false, can_change_role: true, created_at: new Date().toISOString() };
      platform.users.unshift(user);
    }
    user.role = input.role;
    user.credits_remaining += { free: 0, student: 500, premium: 1500, researcher: 3000 }[input.role];
    if (reason) audit(platform, record, 'user_role_comped', email, reason);
    return [200, user];
  })],
  ['PATCH', 'admin/users/:id', staff(({ platform, params, body }) => {
    const user = userOf(platform, params.id);
    changeable(user);
    const input = objectBody(body);
    if ('role' in input) {
      const all = [...PLAN_ROLES, 'org-admin'];
      if (!all.includes(input.role)) throw invalid('role', 'Unknown role', 'enum');
      if (!user.can_change_role) throw new HttpError(409, { detail: 'Tier changes require billing on file.' });
      const inOrg = Boolean(user.organization_id);
      if (inOrg && input.role === 'free') throw new HttpError(409, { detail: 'A member of an organization cannot be on the Free plan.' });
      if (!inOrg && (input.role === 'unlimited' || input.role === 'org-admin')) throw new HttpError(409, { detail: 'Only members of an organization can have this role.' });
      if (inOrg && ROLES.includes(input.role)) user.org_role = input.role;
      else user.role = input.role;
    }
    if ('is_active' in input) {
      if (typeof input.is_active !== 'boolean') throw invalid('is_active', 'Input should be a valid boolean', 'bool_type');
      if (input.is_active === false) keepsAnAdmin(user);
      if (user.scheduled_deletion_at && input.is_active) throw new HttpError(409, { detail: 'Cancel the pending deletion to restore access.' });
      user.is_active = input.is_active;
    }
    return [200, user];
  })],
  ['DELETE', 'admin/users/:id', staff(({ platform, params }) => {
    const user = userOf(platform, params.id);
    changeable(user);
    keepsAnAdmin(user);
    user.is_active = false;
    return [204];
  })],
  ['POST', 'admin/users/:id/credits', staff(({ platform, params, body, record }) => {
    const user = userOf(platform, params.id);
    changeable(user);
    const amount = wholeAtLeastOne(objectBody(body), 'amount');
    user.credits_remaining += amount;
    const summary = summaryOf(platform, user);
    summary.this_month.granted += amount;
    summary.all_time.granted += amount;
    summary.movements.unshift({ id: newId(platform, 'mov'), kind: 'admin_grant', amount, created_at: new Date().toISOString(), actor_email: record.account.email, balance_monthly_after: user.credits_remaining, balance_purchased_after: 0 });
    return [200, { credits_remaining: user.credits_remaining }];
  })],
  ['POST', 'admin/users/:id/credits/checkout', staff(({ platform, params, body }) => {
    const user = userOf(platform, params.id);
    changeable(user);
    const packs = wholeAtLeastOne(objectBody(body), 'packs');
    return [200, { url: `https://${CHECKOUT_HOST}/c/pay/cs_admin_${encodeURIComponent(user.id)}_${packs}` }];
  })],
  ['POST', 'admin/users/:id/cancel_subscription', staff(({ platform, params }) => {
    const user = userOf(platform, params.id);
    changeable(user);
    keepsAnAdmin(user);
    if (user.subscription_status !== 'active') throw new HttpError(409, { detail: 'This account has no active subscription.' });
    user.subscription_status = 'canceling';
    return [200, user];
  })],
  ['POST', 'admin/users/:id/schedule_deletion', staff(({ platform, params, body, record }) => {
    const user = userOf(platform, params.id);
    changeable(user);
    keepsAnAdmin(user);
    const reason = textOf(objectBody(body), 'reason', { required: false });
    if (user.scheduled_deletion_at) throw new HttpError(409, { detail: 'A deletion is already pending for this account.' });
    Object.assign(user, { is_active: false, scheduled_deletion_at: new Date(Date.now() + 30 * DAY).toISOString() });
    audit(platform, record, 'user_deletion_scheduled', user.email, reason || null);
    return [200, user];
  })],
  ['POST', 'admin/users/:id/cancel_deletion', staff(({ platform, params, record }) => {
    const user = userOf(platform, params.id);
    if (!user.scheduled_deletion_at) throw new HttpError(409, { detail: 'No deletion is pending for this account.' });
    Object.assign(user, { is_active: true, scheduled_deletion_at: null });
    audit(platform, record, 'user_deletion_cancelled', user.email);
    return [200, user];
  })],
  ['GET', 'admin/users/:id/credits/summary', staff(({ platform, params }) => {
    const { this_month, all_time } = summaryOf(platform, userOf(platform, params.id));
    return [200, { this_month, all_time }];
  })],
  ['GET', 'admin/users/:id/credits/history', staff(({ platform, params, url }) => {
    const user = userOf(platform, params.id);
    const limit = intQuery(url, 'limit', 50, 1, 100);
    const movements = summaryOf(platform, user).movements;
    const start = Number(url.searchParams.get('cursor') ?? 0) || 0;
    const items = movements.slice(start, start + limit);
    return [200, { transactions: items, next_cursor: start + limit < movements.length ? String(start + limit) : null }];
  })],

  // Read-only lists
  ['GET', 'admin/subscriptions', staff(({ platform, url }) => {
    const subs = [
      ...platform.users.filter((u) => u.subscription_status).map((u) => ({ scope: 'user', subject: u.email, plan: u.role, status: u.subscription_status, current_period_end: iso(14) })),
      ...platform.organizations.filter((o) => o.subscription_status || o.contract_billing_status).map((o) => ({ scope: 'organization', subject: o.name, plan: o.billing_mode === 'contract' ? 'contract' : null, status: o.subscription_status ?? o.contract_billing_status, current_period_end: o.contract_ends_at ?? iso(30) })),
    ];
    return [200, { subscriptions: page(subs, url) }];
  })],
  ['GET', 'admin/jobs', staff(({ platform, url }) => [200, { jobs: page(platform.jobs, url) }])],
  ['GET', 'admin/audit-log', staff(({ platform, url }) => [200, { entries: page(platform.audit, url) }])],

  // Organisations
  ['GET', 'admin/organizations', staff(({ platform, url }) => [200, { organizations: page(platform.organizations, url).map(visibleOrg) }])],
  ['POST', 'admin/organizations', staff(({ platform, body }) => {
    const input = objectBody(body);
    const auth0 = textOf(input, 'auth0_org_id');
    const name = textOf(input, 'name');
    if (platform.organizations.some((o) => o.auth0_org_id === auth0)) throw new HttpError(409, { detail: 'An organization with this Auth0 id already exists.' });
    const org = orgRecord(newId(platform, 'org'), 'subscription', { name, auth0_org_id: auth0, billing_mode: null, has_self_serve_subscription: false, subscription_status: null, member_count: 0, org_admins: [], primary_contact_email: null, seats_student: 0, seats_premium: 0, seats_researcher: 0, seats_unlimited: 0, seats_org_admin: 1, members: [], jobs: 0, running_jobs: 0, pending_invitations: 0, subscriptions: 0 });
    platform.organizations.push(org);
    return [201, visibleOrg(org)];
  })],
  ['PATCH', 'admin/organizations/:id', staff(({ platform, params, body }) => {
    const org = orgOf(platform, params.id);
    const input = objectBody(body);
    if ('is_active' in input) {
      if (typeof input.is_active !== 'boolean') throw invalid('is_active', 'Input should be a valid boolean', 'bool_type');
      org.is_active = input.is_active;
    }
    if ('sharing_mode' in input) {
      if (!SHARING.includes(input.sharing_mode)) throw invalid('sharing_mode', "Input should be 'off', 'org_only' or 'anyone'", 'enum');
      if (org.phi_enabled && input.sharing_mode === 'anyone') throw new HttpError(409, { detail: 'An organization with patient data cannot share outside itself.' });
      org.sharing_mode = input.sharing_mode;
    }
    return [200, visibleOrg(org)];
  })],
  ['PATCH', 'admin/organizations/:id/contact', staff(({ platform, params, body }) => {
    const org = orgOf(platform, params.id);
    const input = objectBody(body);
    org.primary_contact_email = input.primary_contact_email === null ? null : emailOf(input, 'primary_contact_email');
    return [200, visibleOrg(org)];
  })],
  ['PUT', 'admin/organizations/:id/branding', staff(({ platform, params, body }) => {
    const org = orgOf(platform, params.id);
    const input = objectBody(body);
    if (typeof input.branding_enabled !== 'boolean') throw invalid('branding_enabled', 'Input should be a valid boolean', 'bool_type');
    org.branding_enabled = input.branding_enabled;
    return [200, visibleOrg(org)];
  })],
  ['GET', 'admin/organizations/:id/documents', staff(({ platform, params }) => {
    orgOf(platform, params.id);
    return [200, { documents: platform.orgDocuments[params.id] ?? [] }];
  })],
  ['POST', 'admin/organizations/:id/documents', staff(({ platform, params, form, record }) => {
    orgOf(platform, params.id);
    const file = pdfOf(form);
    const stored = { id: newId(platform, 'cdoc'), original_filename: file.name || 'document.pdf', size_bytes: file.size, created_at: new Date().toISOString(), uploaded_by_email: record.account.email };
    (platform.orgDocuments[params.id] ??= []).push(stored);
    return [201, stored];
  })],
  ['PATCH', 'admin/organizations/:id/compliance', staff(({ platform, params, body }) => {
    const org = orgOf(platform, params.id);
    const input = objectBody(body);
    const baa = 'baa_signed_at' in input ? timeField(input, 'baa_signed_at') : org.baa_signed_at;
    const phi = 'phi_enabled' in input ? input.phi_enabled : org.phi_enabled;
    if (typeof phi !== 'boolean') throw invalid('phi_enabled', 'Input should be a valid boolean', 'bool_type');
    if (phi && !baa) throw invalid('phi_enabled', 'Patient data needs a signed BAA date.');
    let retention = org.job_retention_days;
    if ('job_retention_days' in input) {
      retention = input.job_retention_days;
      if (retention !== null && !(Number.isInteger(retention) && retention >= 1)) throw invalid('job_retention_days', 'Input should be a whole number of at least 1');
    }
    Object.assign(org, { phi_enabled: phi, baa_signed_at: baa, job_retention_days: retention });
    if (phi && org.sharing_mode === 'anyone') org.sharing_mode = 'org_only';
    return [200, visibleOrg(org)];
  })],
  ['GET', 'admin/organizations/:id/removals', staff(({ platform, params }) => {
    orgOf(platform, params.id);
    return [200, { removals: platform.removals[params.id] ?? [] }];
  })],
  ['POST', 'admin/organizations/:id/removals/:removal/allow', staff(({ platform, params, body, record }) => {
    orgOf(platform, params.id);
    const removal = (platform.removals[params.id] ?? []).find((r) => r.id === params.removal);
    if (!removal) throw notFound('Removal');
    const reason = textOf(objectBody(body), 'reason');
    if (reason.length < 5 || reason.length > 500) throw invalid('reason', 'Give a reason of 5 to 500 characters.');
    Object.assign(removal, { blocked: false, override_at: new Date().toISOString(), override_by_email: record.account.email });
    audit(platform, record, 'reinvite_allowed', removal.email, reason);
    return [200, removal];
  })],
  ['POST', 'admin/organizations/:id/seats/preview', staff(({ platform, params, body }) => {
    const org = orgOf(platform, params.id);
    if (!org.has_self_serve_subscription || !org.subscription_status) throw new HttpError(409, { detail: 'This organization has no self-serve subscription.' });
    return [200, seatPreview(org, seatPair(objectBody(body)))];
  })],
  ['POST', 'admin/organizations/:id/seats', staff(({ platform, params, body }) => {
    const org = orgOf(platform, params.id);
    if (!org.has_self_serve_subscription || !org.subscription_status) throw new HttpError(409, { detail: 'This organization has no self-serve subscription.' });
    Object.assign(org, seatPair(objectBody(body)));
    return [200, visibleOrg(org)];
  })],
  ['PUT', 'admin/organizations/:id/contract', staff(({ platform, params, body, record }) => {
    const org = orgOf(platform, params.id);
    const { fields, renew } = contractOf(body);
    if (renew) Object.assign(fields, { renewal_due: false, access_ends_at: new Date(Date.parse(fields.contract_ends_at) + 30 * DAY).toISOString() });
    for (const pool of POOLS) if (renew) fields[`addon_seats_${pool}`] = 0;
    Object.assign(org, fields);
    if (!org.access_ends_at || Date.parse(org.access_ends_at) < Date.parse(org.contract_ends_at)) org.access_ends_at = org.contract_ends_at;
    audit(platform, record, 'org_contract_saved', null, org.name);
    return [200, visibleOrg(org)];
  })],
  ['POST', 'admin/organizations/:id/invitations', staff(({ platform, params, body }) => {
    const org = orgOf(platform, params.id);
    const input = objectBody(body);
    const email = emailOf(input);
    if (!ROLES.includes(input.org_role)) throw invalid('org_role', 'Unknown role', 'enum');
    if (input.org_role === 'org-admin') org.pending_org_admin_invites = [...org.pending_org_admin_invites, email];
    org.pending_invitations += 1;
    return [201, { email, org_role: input.org_role }];
  })],
  ['POST', 'admin/organizations/:id/billing/restart', staff(({ platform, params }) => {
    const org = orgOf(platform, params.id);
    const running = org.contract_subscription_id && org.contract_billing_status !== 'canceled';
    if (org.contract_kind !== 'contract' || !org.billing_setup_at || running || !(Date.parse(org.contract_ends_at) > Date.now())) {
      throw new HttpError(409, { detail: 'Billing cannot be restarted for this organization.' });
    }
    Object.assign(org, { contract_subscription_id: newId(platform, 'sub'), contract_billing_status: 'active' });
    return [200, visibleOrg(org)];
  })],
  ['POST', 'admin/organizations/:id/billing/clear-flag', staff(({ platform, params }) => {
    const org = orgOf(platform, params.id);
    org.payment_failed_at = null;
    return [200, visibleOrg(org)];
  })],
  ['GET', 'admin/organizations/:id/deletion-preview', staff(({ platform, params }) => {
    const org = orgOf(platform, params.id);
    return [200, {
      is_active: org.is_active, name: org.name, members: org.members, jobs: org.jobs, running_jobs: org.running_jobs,
      pending_invitations: org.pending_invitations, contract_documents: (platform.orgDocuments[org.id] ?? []).length,
      subscriptions: org.subscriptions, onboardings: platform.onboardings.filter((o) => o.organization_id === org.id).length,
    }];
  })],
  ['POST', 'admin/organizations/:id/delete', staff(({ platform, params, body, record }) => {
    const org = orgOf(platform, params.id);
    const input = objectBody(body);
    if (org.is_active) throw new HttpError(409, { detail: 'Deactivate this organization before deleting it.' });
    if (typeof input.confirm_name !== 'string' || input.confirm_name.trim() !== org.name.trim()) throw new HttpError(422, { detail: 'The organization name does not match.' });
    if (typeof input.confirm_phrase !== 'string' || input.confirm_phrase.trim().toLowerCase() !== DELETE_PHRASE) throw new HttpError(422, { detail: `Type "${DELETE_PHRASE}" to confirm.` });
    const reason = typeof input.reason === 'string' ? input.reason.trim() : '';
    if (reason.length < 10 || reason.length > 500) throw new HttpError(422, { detail: 'Give a reason of 10 to 500 characters.' });
    platform.organizations = platform.organizations.filter((o) => o !== org);
    delete platform.orgDocuments[org.id];
    platform.onboardings = platform.onboardings.filter((o) => o.organization_id !== org.id);
    for (const user of platform.users) {
      if (user.organization_id === org.id) Object.assign(user, { organization_id: null, organization_name: null, org_role: null, role: 'free', is_last_org_admin: false });
    }
    let exportId = null;
    if (org.jobs > 0) {
      exportId = newId(platform, 'oexp');
      platform.exports.unshift({ id: exportId, organization_id: org.id, organization_name: org.name, subject: 'organization', member_email: null, job_count: org.jobs, size_bytes: org.jobs * 4_200_000, created_at: new Date().toISOString() });
    }
    audit(platform, record, 'organization_deleted', null, reason);
    return [200, { name: org.name, members_moved: org.members.length, export_id: exportId }];
  })],

  // Onboardings and their documents
  ['GET', 'admin/onboardings', staff(({ platform, url }) => {
    const closed = url.searchParams.get('include_closed') === 'true';
    return [200, { onboardings: platform.onboardings.filter((o) => closed || isOpen(o)) }];
  })],
  ['POST', 'admin/onboardings', staff(({ platform, body }) => {
    const input = objectBody(body);
    const email = emailOf(input);
    const name = textOf(input, 'organization_name');
    const note = textOf(input, 'note', { required: false });
    const onboarding = { id: newId(platform, 'onb'), organization_name: name, email, status: 'invited', note: note || '', documents: [] };
    platform.onboardings.unshift(onboarding);
    return [201, onboarding];
  })],
  ['POST', 'admin/onboardings/:id/resend', staff(({ platform, params }) => {
    const onboarding = onboardingOf(platform, params.id);
    if (!isOpen(onboarding)) throw new HttpError(409, { detail: 'This onboarding is closed.' });
    return [200, onboarding];
  })],
  ['POST', 'admin/onboardings/:id/cancel', staff(({ platform, params }) => {
    const onboarding = onboardingOf(platform, params.id);
    if (!isOpen(onboarding)) throw new HttpError(409, { detail: 'This onboarding is closed.' });
    onboarding.status = 'canceled';
    return [200, onboarding];
  })],
  ['POST', 'admin/onboardings/:id/documents', staff(({ platform, params, form, record }) => {
    const onboarding = onboardingOf(platform, params.id);
    if (!isOpen(onboarding)) throw new HttpError(409, { detail: 'This onboarding is closed.' });
    const file = pdfOf(form);
    const stored = { id: newId(platform, 'cdoc'), original_filename: file.name || 'document.pdf', size_bytes: file.size, created_at: new Date().toISOString(), uploaded_by_email: record.account.email };
    onboarding.documents.push(stored);
    onboarding.status = 'submitted';
    return [201, stored];
  })],
  ['POST', 'admin/onboardings/:id/organization', staff(({ platform, params, body }) => {
    const onboarding = onboardingOf(platform, params.id);
    if (!isOpen(onboarding)) throw new HttpError(409, { detail: 'This onboarding is closed.' });
    if (onboarding.documents.length === 0) throw new HttpError(409, { detail: 'Upload the signed agreement first.' });
    const input = objectBody(body);
    const name = textOf(input, 'organization_name');
    const adminEmail = emailOf(input, 'admin_email');
    const { fields } = contractOf(input.contract);
    const id = newId(platform, 'org');
    const org = orgRecord(id, 'contract', {
      name, billing_mode: 'contract', member_count: 0, org_admins: [], pending_org_admin_invites: [adminEmail], primary_contact_email: onboarding.email,
      addon_seats_student: 0, addon_seats_premium: 0, addon_seats_researcher: 0, addon_seats_unlimited: 0, added_seats_cents: 0, awaiting_billing: fields.contract_kind === 'contract' || fields.trial_requires_billing,
      members: [], jobs: 0, running_jobs: 0, pending_invitations: 1, subscriptions: 0, billing_setup_at: null, contract_subscription_id: null, contract_billing_status: null, stripe_customer_id: null, renewal_due: false,
      ...fields, access_ends_at: fields.contract_ends_at,
    });
    platform.organizations.push(org);
    platform.orgDocuments[id] = onboarding.documents.map((d) => ({ ...d }));
    Object.assign(onboarding, { status: 'completed', organization_id: id });
    return [201, { id, name }];
  })],
  ['DELETE', 'admin/contract-documents/:id', staff(({ platform, params }) => {
    const onboarding = platform.onboardings.find((o) => o.documents.some((d) => d.id === params.id));
    if (!onboarding) {
      if (allDocuments(platform).some((d) => d.id === params.id)) throw new HttpError(409, { detail: "An organization's signed documents are kept." });
      throw notFound('Document');
    }
    if (!isOpen(onboarding)) throw new HttpError(409, { detail: 'This onboarding is closed.' });
    onboarding.documents = onboarding.documents.filter((d) => d.id !== params.id);
    if (onboarding.documents.length === 0) onboarding.status = 'invited';
    return [204];
  })],
  ['GET', 'admin/contract-documents/:id/download', staff(({ platform, params }) => {
    if (!allDocuments(platform).some((d) => d.id === params.id)) throw notFound('Document');
    return [200, { url: `${STORAGE}/contract-documents/${encodeURIComponent(params.id)}.pdf` }];
  })],
  ['GET', 'admin/contract-documents/:id/file', staff(({ platform, params }) => {
    const found = allDocuments(platform).find((d) => d.id === params.id);
    if (!found) throw notFound('Document');
    return [200, makePdf([`${found.original_filename}\nSigned agreement (stand-in copy)`], { title: found.original_filename }), { 'Content-Type': 'application/pdf' }];
  })],
  ['GET', 'admin/org-exports', staff(({ platform, url }) => {
    const org = url.searchParams.get('organization_id');
    return [200, { exports: platform.exports.filter((x) => org === null || x.organization_id === org) }];
  })],
  ['GET', 'admin/org-exports/:id/download', staff(({ platform, params }) => {
    if (!platform.exports.some((x) => x.id === params.id)) throw notFound('Export');
    return [200, { url: `${STORAGE}/org-exports/${encodeURIComponent(params.id)}.zip` }];
  })],
];

// Asked with POST, but they change no record.
const READS = new Set(['POST admin/users/:id/credits/checkout', 'POST admin/organizations/:id/seats/preview']);

/** Every staff member with a socket open hears that the platform records changed. */
function tellStaff({ live, state }) {
  const subs = new Set(live.list().map((c) => c.sub));
  for (const sub of subs) {
    if (state.records.get(sub)?.account.role === 'admin') live.push({ type: 'staff_changed', data: {}, sub });
  }
}

// A change made from one console reloads the others.
export const PLATFORM_ADMIN_ROUTES = ROUTES.map(([method, pattern, handler]) => {
  if (method === 'GET' || READS.has(`${method} ${pattern}`)) return [method, pattern, handler];
  return [method, pattern, async (ctx) => {
    const answer = await handler(ctx);
    if (answer[0] < 300) tellStaff(ctx);
    return answer;
  }];
});

/** Test control: make the signed-in account staff, or take it back. */
export const platformAdminControls = {
  'POST /__control/platform-staff': ({ ctx, body }) => {
    const input = body ?? {};
    const sub = typeof input.sub === 'string' ? input.sub : ctx.defaultSub;
    const record = ctx.state.of(sub);
    const on = input.staff !== false;
    Object.assign(record.account, { role: on ? 'admin' : 'researcher', subscription_plan: on ? null : 'researcher' });
    const platform = platformOf(ctx.state);
    // Pads the list to `organizations` records, cycling through the fixtures' states.
    const wanted = Number.isInteger(input.organizations) ? Math.min(input.organizations, 1000) : 0;
    for (let i = platform.organizations.length; i < wanted; i += 1) {
      const model = platform.organizations[i % 12];
      const copy = { ...model, id: `org_pad_${i}`, name: `${model.name.split(' ')[0]} Partner ${String(i).padStart(3, '0')}`, members: [...model.members] };
      platform.organizations.push(copy);
    }
    return { sub, staff: on, organizations: platformOf(ctx.state).organizations.length };
  },
  'GET /__control/platform': ({ ctx }) => platformOf(ctx.state),
};
