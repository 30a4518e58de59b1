import { STRIPE_HANDOFF_EVENT } from '../settings/constants';
import { bus } from '../events/event-dispatcher';
import { settings } from '../settings';
import { isDesktop } from './bridge';
import { openExternal } from './external';

/** In the desktop, hands a payment page to the system browser; false in a browser. */
export function handOffPayment(url: string): boolean {
  if (!isDesktop()) return false;
  void openExternal(url);
  const notCancelled = window.dispatchEvent(new Event(STRIPE_HANDOFF_EVENT, { cancelable: true }));
  if (notCancelled) {
    bus().emit('notification', {
      type: 'info',
      title: 'Continue in your browser',
      message: "Stripe opened in your browser. This app updates when you're done.",
    });
  }
  return true;
}

/** Sends the user to a payment-provider page; only https pages on the provider's hosts. */
export function stripeRedirect(url: string, paymentHosts: readonly string[] = settings.paymentHosts): void {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error('Invalid redirect URL');
  }
  if (parsed.protocol !== 'https:' || !paymentHosts.includes(parsed.host.toLowerCase())) {
    throw new Error('Redirect blocked: URL is not an allowed Stripe domain');
  }
  if (!handOffPayment(parsed.href)) window.location.assign(parsed.href);
}
