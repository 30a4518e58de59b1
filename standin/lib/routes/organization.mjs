// Organisation seats and billing state, organisation set-ups ("onboardings") with their signed
// agreements, and the hosted billing set-up with its confirmation.
import { HttpError } from '../http.mjs';
import { makePdf } from '../pdf.mjs';
import { invalid, notFound, objectBody } from './helpers.mjs';

const DAY = 86_400_000;
const iso = (offsetDays) => new Date(Date.now() + offsetDays * DAY).toISOString();
const MAX_DOCUMENTS = 10;

/** Seeded billing states of an organisation, by name. */
export const BILLING_STATES = Object.freeze({
  awaiting_billing: () => ({ awaiting_billing: true, billing_collection: 'charge_automatically', billing_mode: 'contract', billing_amount_cents: 500_000, billing_interval: 'year', contract_starts_at: iso(10), contract_ends_at: iso(375) }),
  awaiting_invoice: () => ({ awaiting_billing: true, billing_collection: 'send_invoice', billing_mode: 'contract', billing_amount_cents: 3_000_000, billing_interval: 'term' }),
  bank_verification: () => ({ awaiting_billing: true, bank_verification_pending: true, bank_verification_url: 'https://invoice.stripe.com/verify/standin', billing_collection: 'charge_automatically' }),
  first_payment_pending: () => ({ awaiting_billing: false, first_payment_pending: true, contract_starts_at: iso(-1), billing_mode: 'contract', billing_amount_cents: 500_000, billing_interval: 'year' }),
  payment_failed: () => ({ awaiting_billing: true, payment_failed_at: iso(-2), billing_collection: 'charge_automatically' }),
  active: () => ({
    awaiting_billing: false, first_payment_pending: false, subscription_status: 'active', license_tier: 'small',
    seats_researcher: 3, seats_student: 2, seats_org_admin: 1, used_researcher: 2, used_student: 1, used_org_admin: 1,
    current_period_end: iso(200), cancel_at_period_end: false,
  }),
  contract: () => ({
    awaiting_billing: false, billing_mode: 'contract', billing_amount_cents: 500_000, billing_interval: 'year', added_seats_cents: 2500,
    addon_seats_student: 1, billing_collection: 'send_invoice', contract_starts_at: iso(-100), contract_ends_at: iso(265), screening_starts_at: null,
    seats_premium: 10, seats_org_admin: 2, can_add_seats: true,
  }),
});

// A new user has one set-up under review, with its signed agreement, so the set-up page shows
// real content offline; seeding replaces it.
function usualOnboarding(record) {
  return {
    id: 'ob_usual',
    status: 'submitted',
    organization_id: null,
    organization_name: 'Stand-in Institute of Evidence Synthesis',
    documents: [
      { id: 'doc_usual_1', original_filename: 'master-services-agreement-signed.pdf', size_bytes: 284_113, created_at: iso(-2), uploaded_by_email: record.account.email },
      { id: 'doc_usual_2', original_filename: 'data-processing-addendum.pdf', size_bytes: 96_502, created_at: iso(-2), uploaded_by_email: record.account.email },
    ],
  };
}

export function orgOf(record) {
  record.org ??= { seats: BILLING_STATES.active(), forbidden: false, confirmPendingPolls: 0, documents: [], onboardings: [usualOnboarding(record)], sessions: 0 };
  return record.org;
}

function seatsReply(org) {
  if (org.forbidden) throw new HttpError(403, { detail: 'Only the organization admin can see its billing.' });
  // A confirmation held pending answers "first payment pending" for that many more reads.
  if (org.confirmPendingPolls > 0) {
    org.confirmPendingPolls -= 1;
    if (org.confirmPendingPolls === 0) org.seats.first_payment_pending = false;
  }
  return org.seats;
}

function onboardingOf(org, id) {
  const onboarding = org.onboardings.find((item) => item.id === id);
  if (!onboarding) throw notFound('Onboarding');
  return onboarding;
}

function documentOf(list, id) {
  const document = list.find((item) => item.id === id);
  if (!document) throw notFound('Document');
  return document;
}

function pdfOf(document) {
  return makePdf([`${document.original_filename}\nSigned agreement (stand-in copy)`], { title: document.original_filename });
}

/** Where the hosted pages return: the page's own origin, with the given path. */
function returnAddress(origin, path) {
  return `${origin ?? 'http://127.0.0.1:5173'}${path}`;
}

export function hostedUrl(state, kind, id, success, cancel) {
  const host = state.paymentPagesHost ?? 'checkout.stripe.com';
  const query = new URLSearchParams({ success_url: success, cancel_url: cancel });
  return `https://${host}/c/${kind}/${id}?${query}`;
}

export const ORGANIZATION_ROUTES = [
  ['GET', 'organizations/seats', ({ record }) => [200, seatsReply(orgOf(record))]],
  ['GET', 'onboarding', ({ record }) => [200, { onboardings: orgOf(record).onboardings }]],
  [
    'POST',
    'onboarding/:id/documents',
    ({ record, params, form, state }) => {
      const onboarding = onboardingOf(orgOf(record), params.id);
      const file = form?.get('file');
      if (!file || typeof file === 'string') throw invalid('file', 'Field required', 'missing');
      if (onboarding.documents.length >= MAX_DOCUMENTS) throw new HttpError(409, { detail: 'Only 10 documents are allowed.' });
      const document = {
        id: state.newId('doc'),
        original_filename: file.name,
        size_bytes: file.size,
        created_at: new Date().toISOString(),
        uploaded_by_email: record.account.email,
      };
      onboarding.documents.push(document);
      return [201, document];
    },
  ],
  [
    'DELETE',
    'onboarding/:id/documents/:document',
    ({ record, params }) => {
      const onboarding = onboardingOf(orgOf(record), params.id);
      documentOf(onboarding.documents, params.document);
      onboarding.documents = onboarding.documents.filter((item) => item.id !== params.document);
      return [204];
    },
  ],
  [
    'GET',
    'onboarding/:id/documents/:document/download',
    ({ record, params, base }) => {
      const onboarding = onboardingOf(orgOf(record), params.id);
      documentOf(onboarding.documents, params.document);
      const path = `api/v1/onboarding/${encodeURIComponent(params.id)}/documents/${encodeURIComponent(params.document)}/file`;
      return [200, { url: `${base}/${path}` }];
    },
  ],
  [
    'GET',
    'onboarding/:id/documents/:document/file',
    ({ record, params }) => [200, pdfOf(documentOf(onboardingOf(orgOf(record), params.id).documents, params.document))],
  ],
  [
    'POST',
    'onboarding/:id/submit',
    ({ record, params }) => {
      const onboarding = onboardingOf(orgOf(record), params.id);
      if (onboarding.documents.length === 0) throw new HttpError(409, { detail: 'Upload the signed agreement first.' });
      if (onboarding.status === 'invited') onboarding.status = 'submitted';
      return [200, onboarding];
    },
  ],
  ['GET', 'organizations/documents', ({ record }) => [200, { documents: orgOf(record).documents }]],
  [
    'GET',
    'organizations/documents/:document/download',
    ({ record, params, base }) => {
      documentOf(orgOf(record).documents, params.document);
      return [200, { url: `${base}/api/v1/organizations/documents/${encodeURIComponent(params.document)}/file` }];
    },
  ],
  ['GET', 'organizations/documents/:document/file', ({ record, params }) => [200, pdfOf(documentOf(orgOf(record).documents, params.document))]],
  [
    'POST',
    'organizations/billing/setup-session',
    ({ record, origin, state }) => {
      const org = orgOf(record);
      org.sessions += 1;
      const id = `cs_setup_${org.sessions}`;
      const done = returnAddress(origin, `/organization/setup?billing=done&session_id=${id}`);
      return [200, { url: hostedUrl(state, 'setup', id, done, returnAddress(origin, '/organization/setup?billing=canceled')) }];
    },
  ],
  [
    'POST',
    'organizations/billing/confirm',
    ({ record, body }) => {
      const input = objectBody(body);
      if (typeof input.session_id !== 'string' || input.session_id === '') throw invalid('session_id', 'Field required', 'missing');
      const org = orgOf(record);
      Object.assign(org.seats, { awaiting_billing: false, bank_verification_pending: false, payment_failed_at: null });
      org.seats.first_payment_pending = org.confirmPendingPolls > 0;
      return [200, org.seats];
    },
  ],
  [
    'POST',
    'organizations/billing/contact',
    ({ record, body }) => {
      const input = objectBody(body);
      for (const field of ['billing_email', 'company_name', 'line1', 'city', 'postal_code', 'country']) {
        if (typeof input[field] !== 'string' || input[field].trim() === '') throw invalid(field, 'Field required', 'missing');
      }
      const org = orgOf(record);
      org.billingContact = input;
      Object.assign(org.seats, { awaiting_billing: false, first_payment_pending: false });
      return [204];
    },
  ],
];

/** Seeds a user's organisation: a billing state by name (or fields), set-ups and documents. */
export function seedOrganization(state, sub, input) {
  const record = state.of(sub);
  const org = orgOf(record);
  if (typeof input.billing === 'string') {
    const make = BILLING_STATES[input.billing];
    if (!make) throw new HttpError(400, { detail: `billing must be one of ${Object.keys(BILLING_STATES).join(', ')}` });
    org.seats = make();
  } else if (input.billing && typeof input.billing === 'object') {
    org.seats = { ...input.billing };
  }
  if (input.seats && typeof input.seats === 'object') Object.assign(org.seats, input.seats);
  if (input.forbidden !== undefined) org.forbidden = input.forbidden === true;
  if (Number.isInteger(input.confirmPendingPolls)) org.confirmPendingPolls = input.confirmPendingPolls;
  const doc = (d) => ({ id: state.newId('doc'), size_bytes: 48_213, created_at: new Date().toISOString(), uploaded_by_email: record.account.email, ...d });
  if (Array.isArray(input.onboardings)) {
    org.onboardings = input.onboardings.map((item) => ({
      id: state.newId('ob'),
      status: 'invited',
      organization_id: null,
      organization_name: 'Stand-in Institute',
      ...item,
      documents: (item.documents ?? []).map(doc),
    }));
  }
  if (Array.isArray(input.documents)) org.documents = input.documents.map(doc);
  return org;
}
