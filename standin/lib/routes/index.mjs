// Each feature's stand-in routes live in their own module here and are listed once.
// Entries: [method, pattern, handler, { public }], patterns relative to /api/v1/.
import { BILLING_ROUTES } from './billing.mjs';
import { NEW_SCREENING_ROUTES, newScreeningControls } from './new-screening.mjs';
import { ORG_LOGO_ROUTES } from './org-logo.mjs';
import { SCREENING_ROUTES, screeningControls } from './screening.mjs';
import { workspaceControls, workspaceRoutes } from './workspace.mjs';

export const FEATURE_ROUTES = [...BILLING_ROUTES, ...ORG_LOGO_ROUTES, ...workspaceRoutes, ...NEW_SCREENING_ROUTES, ...SCREENING_ROUTES];

// Feature test controls: 'METHOD /__control/...' to handler({ ctx, body, url }).
export const FEATURE_CONTROLS = { ...workspaceControls, ...newScreeningControls, ...screeningControls };
