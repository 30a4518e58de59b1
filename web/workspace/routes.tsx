import { lazy } from 'react';

import type { PageRoute } from '../shell/kit/routing/page-route';
import { NO_PLUGINS, WorkspacePluginsProvider, type WorkspacePlugins } from './plugins';

// Loaded on first visit, as a chunk of its own.
const Workspace = lazy(() => import('./Workspace'));

// Development and browser-test builds only: the record steps of a new screening mounted on
// their own, until the wizard hosts them. A release build has neither the route nor the chunk.
const testPages: readonly PageRoute[] =
  import.meta.env.DEV || import.meta.env.VITE_TEST_PAGES === 'true'
    ? [{ path: '/dev/new-screening', page: lazy(() => import('./new_screening/StepsTestPage')), signedIn: true }]
    : [];

/** The workspace's pages, with the views other rooms plug into it. */
export function workspaceRoutes(plugins: WorkspacePlugins = NO_PLUGINS): readonly PageRoute[] {
  const page = () => (
    <WorkspacePluginsProvider plugins={plugins}>
      <Workspace />
    </WorkspacePluginsProvider>
  );
  return [{ path: '/workspace', page, signedIn: true }, ...testPages];
}
