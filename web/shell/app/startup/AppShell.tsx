import { MantineProvider } from '@mantine/core';

import { DesktopBridgeProvider } from '../../kit/desktop/DesktopBridgeProvider';
import { AppRoutes } from '../routes/AppRoutes';
import { RouteErrorBoundary } from '../frame/RouteErrorBoundary';
import type { AuthClient } from '../../kit/session/auth-client';
import { SessionProvider } from '../../kit/session/SessionProvider';
import { StartedMarker } from './StartedMarker';
import { theme } from '../../kit/theme/theme';

export interface AppShellProps {
  client: AuthClient;
  /** "test" turns the kit's transitions and portals off for component tests. */
  env?: 'default' | 'test';
}

/** Everything inside the router: look, error boundary, sign-in, routes. */
export function AppShell({ client, env = 'default' }: AppShellProps) {
  return (
    <MantineProvider theme={theme} defaultColorScheme="light" env={env}>
      <RouteErrorBoundary>
        <SessionProvider client={client}>
          <DesktopBridgeProvider>
            <AppRoutes />
            <StartedMarker />
          </DesktopBridgeProvider>
        </SessionProvider>
      </RouteErrorBoundary>
    </MantineProvider>
  );
}
