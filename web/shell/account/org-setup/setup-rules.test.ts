import { describe, expect, it } from 'vitest';

import { EMPTY_INVOICING, MAX_FILE_BYTES, activeStep, checkInvoicing, confirmBanner, invoicingBody, openInvitationFor, planDrop, splitFiles, type Onboarding } from './setup-rules';

const pdf = (name: string, size = 1000) => new File([new Uint8Array(Math.min(size, 16))], name, { type: 'application/pdf' });
const sized = (name: string, size: number, type = 'application/pdf') => {
  const file = new File(['x'], name, { type });
  Object.defineProperty(file, 'size', { value: size });
  return file;
};

describe('dropping files', () => {
  it.each([
    ['4 PDFs on 8 documents', 4, 0, 8, 2, 'Only 10 documents are allowed. 2 files not added.'],
    ['2 PDFs on 9 documents', 2, 0, 9, 1, 'Only 10 documents are allowed. 1 file not added.'],
    ['3 PDFs on none', 3, 0, 0, 3, null],
    ['a full set-up', 1, 0, 10, 0, 'Only 10 documents are allowed. 1 file not added.'],
  ])('%s', (_name, accepted, refused, present, uploads, message) => {
    const plan = planDrop(
      Array.from({ length: accepted }, (_, i) => pdf(`a${i}.pdf`)),
      Array.from({ length: refused }, (_, i) => pdf(`r${i}`)),
      present,
    );
    expect(plan.upload).toHaveLength(uploads);
    expect(plan.message).toBe(message);
  });

  it('refuses what is not a PDF or is over 25 MB, naming one file or counting several', () => {
    const big = sized('thesis.pdf', 30 * 1024 * 1024);
    const edge = sized('edge.pdf', MAX_FILE_BYTES);
    const notes = sized('notes.docx', 10, 'application/msword');
    const { accepted, refused } = splitFiles([big, edge, notes]);
    expect(accepted.map((f) => f.name)).toEqual(['edge.pdf']);
    expect(planDrop([], [big], 0).message).toBe("thesis.pdf isn't a PDF or is over 25 MB.");
    expect(planDrop([], refused, 0).message).toBe("2 files aren't a PDF or are over 25 MB.");
  });
});

describe('the step a set-up is at', () => {
  const base: Onboarding = { id: 'ob1', status: 'invited', organization_id: null, organization_name: 'Acme Lab', documents: [] };
  const done = { awaiting_billing: false, first_payment_pending: false };
  it.each<[string, Onboarding, boolean | undefined, object | null, number]>([
    ['waiting for the agreement', base, false, null, 0],
    ['under review', { ...base, status: 'submitted' }, false, null, 1],
    ['created, invitation still open', { ...base, status: 'completed' }, true, done, 2],
    ['created, invitations not loaded', { ...base, status: 'completed' }, undefined, done, 2],
    ['created, billing missing', { ...base, status: 'completed' }, false, { awaiting_billing: true }, 2],
    ['created, first payment clearing', { ...base, status: 'completed' }, false, { first_payment_pending: true }, 2],
    ['ready', { ...base, status: 'completed' }, false, done, 3],
  ])('%s', (_name, onboarding, open, seats, step) => {
    expect(activeStep(onboarding, open, seats)).toBe(step);
  });

  it('matches an invitation by organisation id, else by name', () => {
    const withId: Onboarding = { ...base, organization_id: 'org-1' };
    expect(openInvitationFor(withId, [{ id: 'i', organization_id: 'org-2', organization_name: 'Acme Lab', org_role: 'org-admin' }], true)).toBe(false);
    expect(openInvitationFor(withId, [{ id: 'i', organization_id: 'org-1', org_role: 'org-admin' }], true)).toBe(true);
    expect(openInvitationFor(base, [{ id: 'i', organization_id: 'org-9', organization_name: 'Acme Lab', org_role: 'org-admin' }], true)).toBe(true);
    expect(openInvitationFor(base, [], false)).toBeUndefined();
  });
});

describe('the billing return banner', () => {
  it.each([
    [{ awaiting_billing: true, bank_verification_pending: true }, 'info', "Your bank account is being verified with two small deposits. Billing starts once they're confirmed."],
    [{ first_payment_pending: true }, 'info', 'Billing is set up. Your organization activates as soon as the first payment clears.'],
    [{}, 'success', 'Billing is set up. Your organization is active.'],
  ])('%j', (seats, tone, text) => {
    expect(confirmBanner(seats)).toEqual({ tone, text });
  });
});

describe('invoicing details', () => {
  const filled = { ...EMPTY_INVOICING, billing_email: ' ap@uni.edu ', company_name: 'Acme', line1: '1 Main St', city: 'Springfield', postal_code: '01101' };
  it.each([
    ['ap@uni', 'Enter a valid email.'],
    ['a p@uni.edu', 'Enter a valid email.'],
    ['   ', 'Required'],
    ['ap@uni.edu', undefined],
  ])('billing email %j', (email, message) => {
    expect(checkInvoicing({ ...filled, billing_email: email }).billing_email).toBe(message);
  });

  it('needs the company, address, city and postal code; sends blanks of optional fields as null', () => {
    expect(Object.keys(checkInvoicing(EMPTY_INVOICING)).sort()).toEqual(['billing_email', 'city', 'company_name', 'line1', 'postal_code']);
    expect(invoicingBody({ ...filled, line2: '  ', po_number: ' PO-7 ' })).toEqual({
      billing_email: 'ap@uni.edu',
      company_name: 'Acme',
      line1: '1 Main St',
      line2: null,
      city: 'Springfield',
      state: null,
      postal_code: '01101',
      country: 'US',
      po_number: 'PO-7',
    });
  });
});
