// The Library page as the reading pane and the sidebar see it, for their tests: a page API of
// spies around a snapshot, a signed-in (or signed-out) session and a router.
import { MantineProvider } from '@mantine/core';
import { render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { MemoryRouter, useLocation, type Location } from 'react-router';

import { SessionProvider } from '../../shell/kit/session/SessionProvider';
import { fakeAuthClient, type FakeAuthOptions } from '../../tests/fake-auth-client';
import { LibraryPageContext, type LibraryPageApi } from '../page-api';
import { fakePage } from '../test-items';

export { fakePage } from '../test-items';

export interface PageRenderOptions extends FakeAuthOptions {
  path?: string;
}

/** Renders `ui` on `page`; `rerender` gives it a new page (a new snapshot) or a new ui. */
export function renderOnPage(ui: ReactElement, page: LibraryPageApi = fakePage(), options: PageRenderOptions = {}) {
  const client = fakeAuthClient(options);
  const location: { current: Location | null } = { current: null };
  function LocationProbe() {
    location.current = useLocation();
    return null;
  }
  const wrap = (current: LibraryPageApi, content: ReactElement) => (
    <MantineProvider env="test">
      <MemoryRouter initialEntries={[options.path ?? '/library']}>
        <SessionProvider client={client}>
          <LibraryPageContext.Provider value={current}>{content}</LibraryPageContext.Provider>
        </SessionProvider>
        <LocationProbe />
      </MemoryRouter>
    </MantineProvider>
  );
  const user = userEvent.setup();
  const result = render(wrap(page, ui));
  return {
    ...result,
    user,
    page,
    location,
    rerender: (next: LibraryPageApi, nextUi: ReactElement = ui) => result.rerender(wrap(next, nextUi)),
  };
}
