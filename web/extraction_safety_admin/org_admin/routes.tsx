import { lazy } from 'react';

import type { PageRoute } from '../../shell/kit/routing/page-route';

// Loaded on first visit, as a chunk of its own.
const AdminConsole = lazy(() => import('./AdminConsole'));

export const orgAdminRoutes: readonly PageRoute[] = [{ path: '/admin', page: AdminConsole, signedIn: true }];
