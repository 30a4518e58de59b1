// Renders one piece of the signed-in app: the component kit, a memory router at `path`, the
// session over a fake sign-in client, and (unless `provider: false`) the credits provider.
import { MantineProvider } from '@mantine/core';
import { ModalsProvider } from '@mantine/modals';
import { act, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import { MemoryRouter, Route, Routes, useLocation, type Location } from 'react-router';

import { CreditsProvider } from '../shell/account/billing/CreditsProvider';
import { SessionProvider } from '../shell/kit/session/SessionProvider';
import { theme } from '../shell/kit/theme/theme';
import { fakeAuthClient, type FakeAuthClient, type FakeAuthOptions } from './fake-auth-client';

export interface SignedInOptions extends FakeAuthOptions {
  path?: string;
  provider?: boolean;
  client?: FakeAuthClient;
  /** Dialogs open and close with their transitions, as in the window (a double click lands in them). */
  transitions?: boolean;
}

export function renderSignedIn(ui: ReactNode, options: SignedInOptions = {}) {
  const client = options.client ?? fakeAuthClient(options);
  const location: { current: Location | null } = { current: null };
  function LocationProbe() {
    location.current = useLocation();
    return null;
  }
  const body = options.provider === false ? ui : <CreditsProvider>{ui}</CreditsProvider>;
  const user = userEvent.setup();
  const result = render(
    <MemoryRouter initialEntries={[options.path ?? '/']}>
      <MantineProvider theme={theme} defaultColorScheme="light" env={options.transitions ? 'default' : 'test'}>
        <SessionProvider client={client}>
          <ModalsProvider>
            <Routes>
              <Route path="*" element={body} />
            </Routes>
          </ModalsProvider>
        </SessionProvider>
      </MantineProvider>
      <LocationProbe />
    </MemoryRouter>,
  );
  return { ...result, client, user, location };
}

export async function flush(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}
