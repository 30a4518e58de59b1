// The payment provider's browser script, loaded once when the payments module first loads.
import { loadStripe, type Stripe } from '@stripe/stripe-js';

import { settings } from '../../kit/settings';

export const stripePromise: Promise<Stripe | null> | null = settings.stripePublishableKey ? loadStripe(settings.stripePublishableKey) : null;

export const STRIPE_APPEARANCE = { theme: 'stripe', variables: { colorPrimary: '#1a33b6' } } as const;
