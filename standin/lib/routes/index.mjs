// Each feature's stand-in routes live in their own module here and are listed once.
// Entries: [method, pattern, handler, { public }], patterns relative to /api/v1/.
import { BILLING_ROUTES } from './billing.mjs';
import { GET_PAPERS_ROUTES } from './get_papers.mjs';
import { ORG_LOGO_ROUTES } from './org-logo.mjs';
import { ORG_ADMIN_ROUTES, orgAdminControls } from './org_admin.mjs';
import { workspaceControls, workspaceRoutes } from './workspace.mjs';

export const FEATURE_ROUTES = [...BILLING_ROUTES, ...ORG_LOGO_ROUTES, ...ORG_ADMIN_ROUTES, ...workspaceRoutes, ...GET_PAPERS_ROUTES];

// Feature test controls: 'METHOD /__control/...' to handler({ ctx, body, url }).
export const FEATURE_CONTROLS = { ...workspaceControls, ...orgAdminControls };
