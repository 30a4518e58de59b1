// Addresses the service hands back are opened only where they are expected to point.
import { isApiOrigin } from '../../kit/api/client';
import { settings } from '../../kit/settings';

function httpsOn(url: string, hosts: readonly string[]): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'https:' && hosts.includes(parsed.host.toLowerCase());
  } catch {
    return false;
  }
}

/** A stored document's link: the storage hosts over https, or the service itself. */
export function isDocumentLink(url: unknown, storageHosts: readonly string[] = settings.storageHosts): url is string {
  return typeof url === 'string' && (httpsOn(url, storageHosts) || isApiOrigin(url));
}

/** A page of the payment provider (such as its deposit confirmation). */
export function isPaymentPage(url: unknown, paymentHosts: readonly string[] = settings.paymentHosts): url is string {
  return typeof url === 'string' && httpsOn(url, paymentHosts);
}
