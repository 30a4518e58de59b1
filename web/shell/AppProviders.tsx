import { MantineProvider } from '@mantine/core';
import type { ReactNode } from 'react';

import { theme } from './theme';

export interface AppProvidersProps {
  children: ReactNode;
}

/** Everything a page needs around it except the router, shared by the app and its tests. */
export function AppProviders({ children }: AppProvidersProps) {
  // "auto" agrees with what the inline script in index.html set before the bundle loaded.
  return (
    <MantineProvider theme={theme} defaultColorScheme="auto">
      {children}
    </MantineProvider>
  );
}
