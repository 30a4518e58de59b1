// The hosted payment pages' stand-in for the test browser: the provider's page hosts resolve to
// it on loopback, and the browser trusts its certificate (by its key), and nothing else more.
import { PaymentPagesStandIn } from '../../../standin/lib/payment-pages.mjs';

export const PAYMENT_HOSTS = ['checkout.stripe.com', 'billing.stripe.com', 'invoice.stripe.com'];

export async function startPaymentPages() {
  const pages = await new PaymentPagesStandIn().start({ names: PAYMENT_HOSTS });
  const rules = PAYMENT_HOSTS.map((host) => `MAP ${host} 127.0.0.1:${pages.port}`).join(', ');
  pages.chromiumArgs = [`--host-resolver-rules=${rules}`, `--ignore-certificate-errors-spki-list=${pages.spkiHash}`];
  return pages;
}
