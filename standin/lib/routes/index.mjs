// Each feature's stand-in routes live in their own module here and are listed once.
// Entries: [method, pattern, handler, { public }], patterns relative to /api/v1/.
import { BILLING_ROUTES } from './billing.mjs';
import { ORG_LOGO_ROUTES } from './org-logo.mjs';

export const FEATURE_ROUTES = [...BILLING_ROUTES, ...ORG_LOGO_ROUTES];
