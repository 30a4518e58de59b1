// The console's toasts, the links it may open and the payment provider's dashboard pages.
import { notifyAdminError, notifyAdminSuccess } from '../../shell/kit/notices/notify';
import { settings } from '../../shell/kit/settings';
import { openLinkFrom } from '../org_admin';

export type TokenGetter = () => Promise<string>;

export const done = (message: string) => notifyAdminSuccess(message);
export const failed = (error: unknown, fallback: string) => notifyAdminError(error, fallback);

/** Runs a change; a failure is one toast and gives false. */
export async function attempt(run: () => Promise<unknown>, success: string | null, fallback: string): Promise<boolean> {
  try {
    await run();
    if (success) done(success);
    return true;
  } catch (error) {
    failed(error, fallback);
    return false;
  }
}

/** Asks for a link and opens it on its own, only on the storage hosts or the service. */
export const openLinkOf = (request: () => Promise<{ url?: unknown } | null | undefined>, fallback: string): Promise<void> => openLinkFrom(request, fallback, failed);

/** A page of the payment provider's dashboard: the host is a build setting, the id one path segment. */
export function dashboardLink(kind: 'customers' | 'subscriptions', id: string, host: string = settings.paymentDashboardHost): string {
  return `https://${host}/${kind}/${encodeURIComponent(id)}`;
}

/** A list under `key` of a reply, else none. */
export function listOf<T>(reply: unknown, key: string): T[] {
  const value = (reply as Record<string, unknown> | null | undefined)?.[key];
  return Array.isArray(value) ? (value as T[]) : [];
}

export const PDF_LIMIT = 26_214_400;
export const PDF_REFUSED = 'PDF only, up to 25 MB.';

export const isAcceptedPdf = (file: File) => (file.type === 'application/pdf' || /\.pdf$/i.test(file.name)) && file.size <= PDF_LIMIT;

/** Uploads the acceptable files one after another, stopping at the first failure. */
export async function uploadPdfs(files: readonly File[], send: (file: File) => Promise<unknown>, fallback: string): Promise<number> {
  if (files.some((f) => !isAcceptedPdf(f))) failed(null, PDF_REFUSED);
  const accepted = files.filter(isAcceptedPdf);
  let sent = 0;
  for (const file of accepted) {
    try {
      await send(file);
      sent += 1;
    } catch (error) {
      failed(error, fallback);
      return -1;
    }
  }
  if (sent > 0) done(sent === 1 ? 'Document uploaded.' : 'Documents uploaded.');
  return sent;
}

/** What each section of the console gets from its frame. */
export interface SectionProps {
  token: TokenGetter;
  /** Shown now: only then does the section load and listen. */
  active: boolean;
}
