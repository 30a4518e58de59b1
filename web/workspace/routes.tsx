import { lazy } from 'react';

import type { PageRoute } from '../shell/routes/page-route';

// Loaded on first visit, as a chunk of its own.
const Workspace = lazy(() => import('./Workspace'));

// Development and browser-test builds only: the record steps of a new screening mounted on
// their own, until the wizard hosts them. A release build has neither the route nor the chunk.
const testPages: readonly PageRoute[] =
  import.meta.env.DEV || import.meta.env.VITE_TEST_PAGES === 'true'
    ? [{ path: '/dev/new-screening', page: lazy(() => import('./new_screening/StepsTestPage')), signedIn: true }]
    : [];

export const workspaceRoutes: readonly PageRoute[] = [{ path: '/workspace', page: Workspace, signedIn: true }, ...testPages];
