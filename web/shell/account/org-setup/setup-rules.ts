// The set-up page's pure rules: which files a drop may upload, the step a set-up is at, and
// the invoicing form's checks.
import type { Invitation } from '../invitations';
import type { OrgSeats } from '../org/seats';

export const MAX_DOCUMENTS = 10;
export const MAX_FILE_BYTES = 26_214_400;
export const CONFIRM_POLL_MS = 2_000;
export const CONFIRM_POLL_LIMIT_MS = 10_000;
export const STEP_NAMES = ['Upload your signed agreement', 'Our review', 'Billing', 'Ready'];

export interface OnboardingDocument {
  id: string;
  original_filename: string;
  size_bytes: number;
  created_at: string;
  uploaded_by_email?: string | null;
}

export interface Onboarding {
  id: string;
  status: 'invited' | 'submitted' | 'completed' | string;
  organization_id: string | null;
  organization_name: string;
  documents: OnboardingDocument[];
}

export interface DropPlan {
  upload: File[];
  message: string | null;
}

/** Which dropped files go up, and what to say about the others. */
export function planDrop(accepted: readonly File[], refused: readonly File[], present: number): DropPlan {
  const free = Math.max(0, MAX_DOCUMENTS - present);
  const upload = accepted.slice(0, free);
  const left = accepted.length - upload.length;
  const messages: string[] = [];
  if (left > 0) messages.push(`Only ${MAX_DOCUMENTS} documents are allowed. ${left} ${left === 1 ? 'file' : 'files'} not added.`);
  if (refused.length === 1) messages.push(`${refused[0]!.name} isn't a PDF or is over 25 MB.`);
  else if (refused.length > 1) messages.push(`${refused.length} files aren't a PDF or are over 25 MB.`);
  return { upload, message: messages.length > 0 ? messages.join(' ') : null };
}

export function splitFiles(files: readonly File[]): { accepted: File[]; refused: File[] } {
  const accepted: File[] = [];
  const refused: File[] = [];
  for (const file of files) (file.type === 'application/pdf' && file.size <= MAX_FILE_BYTES ? accepted : refused).push(file);
  return { accepted, refused };
}

/** The pending invitation to this set-up's organisation; undefined while invitations load. */
export function openInvitationFor(onboarding: Onboarding, invites: readonly Invitation[], loaded: boolean): boolean | undefined {
  if (!loaded) return undefined;
  return invites.some((invite) =>
    onboarding.organization_id && invite.organization_id ? invite.organization_id === onboarding.organization_id : invite.organization_name === onboarding.organization_name,
  );
}

export const billingDone = (seats: OrgSeats | null | undefined) => Boolean(seats) && !seats!.awaiting_billing && !seats!.first_payment_pending;

export function activeStep(onboarding: Onboarding, invitationOpen: boolean | undefined, seats: OrgSeats | null | undefined): number {
  if (onboarding.status === 'submitted') return 1;
  if (onboarding.status === 'completed') return invitationOpen !== false || !billingDone(seats) ? 2 : 3;
  return 0;
}

/** The banner after the provider returns with a finished set-up. */
export function confirmBanner(seats: OrgSeats): { tone: 'info' | 'success'; text: string } {
  if (seats.awaiting_billing && seats.bank_verification_pending) {
    return { tone: 'info', text: "Your bank account is being verified with two small deposits. Billing starts once they're confirmed." };
  }
  if (seats.first_payment_pending) return { tone: 'info', text: 'Billing is set up. Your organization activates as soon as the first payment clears.' };
  return { tone: 'success', text: 'Billing is set up. Your organization is active.' };
}

export interface InvoicingDetails {
  billing_email: string;
  company_name: string;
  line1: string;
  line2: string;
  city: string;
  state: string;
  postal_code: string;
  country: string;
  po_number: string;
}

export const EMPTY_INVOICING: InvoicingDetails = {
  billing_email: '',
  company_name: '',
  line1: '',
  line2: '',
  city: '',
  state: '',
  postal_code: '',
  country: 'US',
  po_number: '',
};

export const COUNTRIES: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'US', label: 'United States' },
  { value: 'CA', label: 'Canada' },
  { value: 'GB', label: 'United Kingdom' },
  { value: 'AU', label: 'Australia' },
  { value: 'DE', label: 'Germany' },
  { value: 'FR', label: 'France' },
  { value: 'IE', label: 'Ireland' },
  { value: 'NL', label: 'Netherlands' },
  { value: 'IN', label: 'India' },
  { value: 'SG', label: 'Singapore' },
  { value: 'NZ', label: 'New Zealand' },
  { value: 'JP', label: 'Japan' },
];

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const REQUIRED: ReadonlyArray<keyof InvoicingDetails> = ['company_name', 'line1', 'city', 'postal_code', 'country'];

export function checkInvoicing(details: InvoicingDetails): Partial<Record<keyof InvoicingDetails, string>> {
  const errors: Partial<Record<keyof InvoicingDetails, string>> = {};
  const email = details.billing_email.trim();
  if (!email) errors.billing_email = 'Required';
  else if (!EMAIL.test(email)) errors.billing_email = 'Enter a valid email.';
  for (const field of REQUIRED) if (!details[field].trim()) errors[field] = 'Required';
  return errors;
}

/** The body sent: every field trimmed, the optional ones null when blank. */
export function invoicingBody(details: InvoicingDetails): Record<string, string | null> {
  const optional = (value: string) => (value.trim() === '' ? null : value.trim());
  return {
    billing_email: details.billing_email.trim(),
    company_name: details.company_name.trim(),
    line1: details.line1.trim(),
    line2: optional(details.line2),
    city: details.city.trim(),
    state: optional(details.state),
    postal_code: details.postal_code.trim(),
    country: details.country,
    po_number: optional(details.po_number),
  };
}
