// Each feature's stand-in routes live in their own module here and are listed once.
// Entries: [method, pattern, handler, { public }], patterns relative to /api/v1/.
import { BILLING_ROUTES } from './billing.mjs';
import { discoveryRoutes } from './discovery.mjs';
import { EXTRACTION_ROUTES, extractionControls } from './extraction.mjs';
import { EXTRACTION_REPORT_ROUTES, extractionReportControls } from './extraction_report.mjs';
import { NEW_SCREENING_ROUTES, newScreeningControls } from './new-screening.mjs';
import { ORGANIZATION_ROUTES } from './organization.mjs';
import { ORG_LOGO_ROUTES } from './org-logo.mjs';
import { ORG_ADMIN_ROUTES, orgAdminControls } from './org_admin.mjs';
import { PAYMENT_ROUTES } from './payments.mjs';
import { PLATFORM_ADMIN_ROUTES, platformAdminControls } from './platform_admin.mjs';
import { PV_ROUTES, pvControls } from './pv.mjs';
import { PV_CASE_ROUTES, pvCaseControls } from './pv-cases.mjs';
import { PV_MONITOR_ITEM_ROUTES, pvMonitorItemControls } from './pv-monitor-items.mjs';
import { PV_MONITOR_ROUTES, pvMonitorControls } from './pv-monitors.mjs';
import { RESULTS_ROUTES, resultsControls } from './results.mjs';
import { RUN_LOG_ROUTES, runLogControls } from './run_log.mjs';
import { SCREENING_ROUTES, screeningControls } from './screening.mjs';
import { workspaceControls, workspaceRoutes } from './workspace.mjs';
import { workControls } from './work-controls.mjs';

// The console's routes come before the organisation set-up's: for an account in a console
// organisation they answer the paths both know, behind the admin check.
export const FEATURE_ROUTES = [
  ...BILLING_ROUTES,
  ...ORG_LOGO_ROUTES,
  ...PAYMENT_ROUTES,
  ...PLATFORM_ADMIN_ROUTES,
  ...ORG_ADMIN_ROUTES,
  ...ORGANIZATION_ROUTES,
  ...workspaceRoutes,
  ...NEW_SCREENING_ROUTES,
  ...PV_ROUTES,
  ...PV_CASE_ROUTES,
  ...PV_MONITOR_ROUTES,
  ...SCREENING_ROUTES,
  ...PV_MONITOR_ITEM_ROUTES,
  ...discoveryRoutes,
  ...RESULTS_ROUTES,
  ...RUN_LOG_ROUTES,
  ...EXTRACTION_REPORT_ROUTES,
  ...EXTRACTION_ROUTES,
];

// Feature test controls: 'METHOD /__control/...' to handler({ ctx, body, url }).
export const FEATURE_CONTROLS = {
  ...workControls, ...workspaceControls, ...newScreeningControls, ...orgAdminControls, ...screeningControls, ...resultsControls, ...runLogControls, ...pvControls, ...pvCaseControls, ...pvMonitorControls, ...pvMonitorItemControls, ...platformAdminControls, ...extractionControls, ...extractionReportControls,
};
