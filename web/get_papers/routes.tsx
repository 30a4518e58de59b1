import { lazy } from 'react';

import type { PageRoute } from '../shell/kit/routing/page-route';

// Its own chunk, fetched on the first visit; the page exists only inside the desktop window.
const GetPapersPage = lazy(() => import('./GetPapersPage'));

export const getPapersRoutes: readonly PageRoute[] = [{ path: '/get-papers', page: GetPapersPage, signedIn: true, desktopOnly: true }];
