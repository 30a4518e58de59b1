import { act, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, useLocation, type Location } from 'react-router';

import { AppShell } from '../shell/app/startup/AppShell';
import { fakeAuthClient, type FakeAuthClient, type FakeAuthOptions } from './fake-auth-client';

// The app loads the signed-in frame as a chunk of its own with the first signed-in page. Loaded
// here with the shell, a test's waits are for its page, not for compiling the frame's modules.
await import('../shell/app/frame/ProtectedLayout');

export interface RenderAppOptions extends FakeAuthOptions {
  client?: FakeAuthClient;
}

/** Renders the whole shell at `path` in a memory router, with a fake sign-in client. */
export function renderApp(path: string, options: RenderAppOptions = {}) {
  const client = options.client ?? fakeAuthClient(options);
  const location: { current: Location | null } = { current: null };
  function LocationProbe() {
    location.current = useLocation();
    return null;
  }
  const user = userEvent.setup();
  const result = render(
    <MemoryRouter initialEntries={[path]}>
      <AppShell client={client} env="test" />
      <LocationProbe />
    </MemoryRouter>,
  );
  return { ...result, client, user, location };
}

/** Lets pending promises and lazy page modules settle. */
export async function settle(): Promise<void> {
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}
