// Each feature's stand-in routes live in their own module here and are listed once.
// Entries: [method, pattern, handler, { public }], patterns relative to /api/v1/.
import { ORGANIZATION_ROUTES } from './organization.mjs';
import { PAYMENT_ROUTES } from './payments.mjs';

export const FEATURE_ROUTES = [
  ...PAYMENT_ROUTES,
  ...ORGANIZATION_ROUTES,
];
