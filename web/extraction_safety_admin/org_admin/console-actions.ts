// The console's toasts and the links the service hands back.
import { ApiError } from '../../shell/kit/api/client';
import { openBillingPortal } from '../../shell/account';
import { stripeRedirect } from '../../shell/kit/desktop/stripe-redirect';
import { notifyError, notifySuccess } from '../../shell/kit/notices/notify';
import { isDocumentLink } from '../../shell/account';
import { NO_BILLING_ACCOUNT, PORTAL_FAILED } from './billing-model';

export const TOAST_TITLE = 'Organization';

export const toastSuccess = (message: string) => notifySuccess(TOAST_TITLE, message);
export const toastError = (error: unknown, fallback: string) => notifyError(TOAST_TITLE, error, fallback);

/**
 * Opens a stored file's link in a new tab that cannot reach back into the console; only links on
 * the storage hosts or the service itself.
 */
export function openServiceLink(url: unknown): boolean {
  if (!isDocumentLink(url)) return false;
  window.open(url, '_blank', 'noopener,noreferrer');
  return true;
}

/**
 * Fetches a link and opens it; any failure, a refused address included, is one toast (the
 * console's own unless `report` gives another).
 */
export async function openLinkFrom(
  request: () => Promise<{ url?: unknown } | null | undefined>,
  failure: string,
  report: (error: unknown, fallback: string) => void = toastError,
): Promise<void> {
  try {
    const reply = await request();
    if (!openServiceLink(reply?.url)) report(null, failure);
  } catch (error) {
    report(error, failure);
  }
}

/** The organisation's billing portal through the payment redirect. */
export async function openOrgPortal(token: () => Promise<string>): Promise<void> {
  try {
    const { url } = await openBillingPortal(await token(), 'org');
    stripeRedirect(url);
  } catch (error) {
    if (error instanceof ApiError && error.status === 409) toastError(null, NO_BILLING_ACCOUNT);
    else toastError(error, PORTAL_FAILED);
  }
}
