import { lazy } from 'react';

import type { PageRoute } from '../shell/routes/page-route';

// Loaded on first visit, as a chunk of its own.
const Workspace = lazy(() => import('./Workspace'));

export const workspaceRoutes: readonly PageRoute[] = [{ path: '/workspace', page: Workspace, signedIn: true }];
