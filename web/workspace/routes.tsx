import { lazy } from 'react';

import type { PageRoute } from '../shell/kit/routing/page-route';
import { NO_PLUGINS, WorkspacePluginsProvider, type WorkspacePlugins } from './plugins';

// Loaded on first visit, as a chunk of its own.
const Workspace = lazy(() => import('./Workspace'));

/** The workspace's pages, with the views other rooms plug into it. */
export function workspaceRoutes(plugins: WorkspacePlugins = NO_PLUGINS): readonly PageRoute[] {
  const page = () => (
    <WorkspacePluginsProvider plugins={plugins}>
      <Workspace />
    </WorkspacePluginsProvider>
  );
  return [{ path: '/workspace', page, signedIn: true }];
}
