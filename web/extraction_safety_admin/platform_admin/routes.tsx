import { lazy } from 'react';

import type { PageRoute } from '../../shell/kit/routing/page-route';

// Loaded on first visit, as a chunk of its own.
const PlatformAdmin = lazy(() => import('./PlatformAdmin'));

export const platformAdminRoutes: readonly PageRoute[] = [{ path: '/admin/platform', page: PlatformAdmin, signedIn: true }];
