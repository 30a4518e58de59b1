// The Library page as the dialogs see it, for their tests: a page API of spies around a snapshot
// and an extension state, inside the component kit's provider.
import { MantineProvider } from '@mantine/core';
import { render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';

import { LibraryPageContext, type LibraryPageApi } from '../page-api';
import { fakePage } from '../test-items';

export { fakeExtension, fakePage } from '../test-items';

function wrap(page: LibraryPageApi, ui: ReactElement) {
  return (
    <MantineProvider env="test">
      <LibraryPageContext.Provider value={page}>{ui}</LibraryPageContext.Provider>
    </MantineProvider>
  );
}

/** Renders `ui` on `page`; `rerender` swaps the page (a new snapshot, a new phase) or the ui. */
export function renderOnPage(ui: ReactElement, page: LibraryPageApi = fakePage()) {
  // The file picker's accept list is only a hint to the user; what is chosen still arrives.
  const user = userEvent.setup({ applyAccept: false });
  const result = render(wrap(page, ui));
  return {
    ...result,
    user,
    page,
    rerender: (next: LibraryPageApi, nextUi: ReactElement = ui) => result.rerender(wrap(next, nextUi)),
  };
}
