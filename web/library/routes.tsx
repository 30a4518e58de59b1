import { lazyPart } from '../shell/kit/components/lazy-part';
import { PageLoading } from '../shell/kit/components/PageLoading';
import type { PageRoute } from '../shell/kit/routing/page-route';

// Loaded on first visit, as a chunk of its own. The desktop opens on it: with its code loaded
// ahead it draws on the shell's first render, with no loading screen before it.
const LibraryPage = lazyPart(() => import('./LibraryPage').then((module) => module.LibraryPage), <PageLoading label="Loading" />);

// The library works on local files, so the desktop opens it before the sign-in state is known.
export const libraryRoutes: readonly PageRoute[] = [
  { path: '/library', page: LibraryPage, local: true, load: LibraryPage.preload },
  { path: '/vault', page: LibraryPage, local: true, load: LibraryPage.preload },
];
