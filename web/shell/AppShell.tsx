import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';

import { DesktopBridgeProvider } from './desktop/DesktopBridgeProvider';
import { AppRoutes } from './routes/AppRoutes';
import { RouteErrorBoundary } from './routes/RouteErrorBoundary';
import type { AuthClient } from './session/auth-client';
import { SessionProvider } from './session/SessionProvider';
import { StartedMarker } from './startup/StartedMarker';
import { theme } from './theme/theme';

export interface AppShellProps {
  client: AuthClient;
  /** "test" turns the kit's transitions and portals off for component tests. */
  env?: 'default' | 'test';
}

/** Everything inside the router: look, error boundary, sign-in, dialogs, routes. */
export function AppShell({ client, env = 'default' }: AppShellProps) {
  return (
    <MantineProvider theme={theme} defaultColorScheme="light" env={env}>
      <RouteErrorBoundary>
        <SessionProvider client={client}>
          <ModalsProvider>
            <DesktopBridgeProvider>
              <AppRoutes />
              <StartedMarker />
            </DesktopBridgeProvider>
          </ModalsProvider>
        </SessionProvider>
      </RouteErrorBoundary>
    </MantineProvider>
  );
}
