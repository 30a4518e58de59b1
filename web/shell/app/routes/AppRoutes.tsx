import { lazy, Suspense } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router';

import { ExtractDataDialog, ExtractionResultsView, ExtractionTaskView } from '../../../extraction_safety_admin/extraction';
import { orgAdminRoutes } from '../../../extraction_safety_admin/org_admin';
import { platformAdminRoutes } from '../../../extraction_safety_admin/platform_admin';
import { dashboardMonitors, monitorsView, pvResultsView, pvTaskView } from '../../../extraction_safety_admin/safety';
import { getPapersRoutes } from '../../../get_papers';
import { libraryRoutes } from '../../../library';
import { workspaceRoutes, type WorkspacePlugins } from '../../../workspace';
import { Toasts } from '../../kit/components/Toasts';
import { isDesktop } from '../../kit/desktop/bridge';
import { shellRoutes } from '../../account';
import { useSession } from '../../kit/session/SessionProvider';
import { PageLoading } from '../../kit/components/PageLoading';
import { NotFoundPage } from '../frame/NotFoundPage';
import type { PageRoute } from '../../kit/routing/page-route';
import { RouteErrorBoundary } from '../frame/RouteErrorBoundary';
import { ScrollToTop } from '../frame/ScrollToTop';

// The frame of signed-in pages (top bar, menu, account record, live connection): the desktop's
// first screen, the library, does without it, so it loads with the first signed-in page.
const ProtectedLayout = lazy(() => import('../frame/ProtectedLayout').then((m) => ({ default: m.ProtectedLayout })));

// The views other rooms plug into the workspace, one line each.
const plugins: WorkspacePlugins = {
  taskViews: {
    extraction: ExtractionTaskView,
    pv: pvTaskView,
  },
  resultsViews: {
    extraction: ExtractionResultsView,
    pv: pvResultsView,
  },
  extractDialog: ExtractDataDialog,
  monitorsView,
  dashboardMonitors,
};

// Every feature's pages; a feature adds its list here (and the views it plugs into the workspace).
const routes: readonly PageRoute[] = [...libraryRoutes, ...workspaceRoutes(plugins), ...getPapersRoutes, ...orgAdminRoutes, ...platformAdminRoutes, ...shellRoutes];

/** Some pages open without waiting for the identity provider, inside the desktop. */
export function skipsSignInWait(pathname: string, search: string): boolean {
  if (!isDesktop()) return false;
  return routes.some((route) => route.local && route.path === pathname) || (pathname === '/' && search === '');
}

/**
 * Starts loading the code of the page `pathname` opens on, when its route can load ahead; settles
 * once it is in or has failed (the route's own render reports a chunk that cannot load).
 */
export function preloadStartPage(pathname: string): Promise<void> {
  const path = pathname === '/' ? (isDesktop() ? '/library' : '/workspace') : pathname;
  const load = routes.find((route) => route.path === path)?.load;
  return load
    ? load().then(
        () => undefined,
        () => undefined,
      )
    : Promise.resolve();
}

function pageRoute({ path, page: Page }: PageRoute) {
  return <Route key={path} path={path} element={<Page />} />;
}

export function AppRoutes() {
  const { isLoading } = useSession();
  const { pathname, search } = useLocation();
  const desktop = isDesktop();
  const shown = routes.filter((route) => desktop || !route.desktopOnly);

  if (isLoading && !skipsSignInWait(pathname, search)) return <PageLoading label="Opening your workspace" />;

  return (
    <>
      <Toasts />
      <ScrollToTop />
      <RouteErrorBoundary>
        <Suspense fallback={<PageLoading label="Loading" />}>
          <Routes>
            <Route path="/" element={<Navigate to={desktop ? '/library' : '/workspace'} replace />} />
            {shown.filter((route) => !route.signedIn).map(pageRoute)}
            <Route element={<ProtectedLayout />}>{shown.filter((route) => route.signedIn).map(pageRoute)}</Route>
            <Route path="*" element={<NotFoundPage />} />
          </Routes>
        </Suspense>
      </RouteErrorBoundary>
    </>
  );
}
