// The Library page as the dialogs see it, for their tests: a page API of spies around a snapshot
// and an extension state, inside the component kit's provider.
import { MantineProvider } from '@mantine/core';
import { render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { vi } from 'vitest';

import type { ImportSummary, VaultSnapshot } from '../../shell/desktop/commands';
import type { BrowserExtensionState } from '../../shell/desktop/useBrowserExtension';
import { LibraryPageContext, type LibraryPageApi } from '../page-api';
import { snapshot as makeSnapshot } from '../test-items';

export function fakeExtension(fields: Partial<BrowserExtensionState> = {}): BrowserExtensionState {
  return { phase: 'not_installed', browsers: [], message: '', refresh: vi.fn(), ...fields };
}

export function fakePage(fields: Partial<LibraryPageApi> = {}): LibraryPageApi {
  return {
    desktop: true,
    snapshot: makeSnapshot(),
    selectedCollection: '',
    busy: false,
    setBusy: vi.fn(),
    setError: vi.fn(),
    setSuccess: vi.fn(),
    reload: vi.fn(async () => {}),
    showSummary: vi.fn(async (_: ImportSummary) => {}),
    selectCollection: vi.fn(),
    clearSelectionAndOpenItem: vi.fn(),
    patchSnapshot: vi.fn((_: (s: VaultSnapshot) => VaultSnapshot) => {}),
    openDialog: vi.fn(),
    extension: fakeExtension(),
    withAgreement: <T,>(run: () => Promise<T>) => run(),
    ...fields,
  };
}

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
