import { lazy } from 'react';

import type { PageRoute } from '../shell/kit/routing/page-route';

// Loaded on first visit, as a chunk of its own.
const loadLibraryPage = () => import('./LibraryPage');
const LibraryPage = lazy(loadLibraryPage);

// The library works on local files, so the desktop opens it before the sign-in state is known.
export const libraryRoutes: readonly PageRoute[] = [
  { path: '/library', page: LibraryPage, local: true, load: loadLibraryPage },
  { path: '/vault', page: LibraryPage, local: true, load: loadLibraryPage },
];
