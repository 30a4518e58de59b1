// The payment provider's browser script, loaded only where a card form is shown: the pure entry
// injects nothing until asked, and a failed load can be asked for again.
import type { Stripe } from '@stripe/stripe-js';
import { loadStripe } from '@stripe/stripe-js/pure';

import { settings } from '../../kit/settings';

export const paymentsConfigured = (): boolean => Boolean(settings.stripePublishableKey);

/** The provider's client for our key; rejects when its script cannot be loaded. */
export function loadPaymentScript(): Promise<Stripe | null> {
  return loadStripe(settings.stripePublishableKey);
}

export const PAYMENT_SCRIPT_UNREACHABLE = "The payment provider couldn't be reached. Check your internet connection, then try again.";

export const STRIPE_APPEARANCE = { theme: 'stripe', variables: { colorPrimary: '#1a33b6' } } as const;
