// A file of its own: the Library's code must not have been loaded by an earlier case.
import { screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { renderApp } from '../../../tests/render';
import { preloadStartPage } from './AppRoutes';

afterEach(uninstallFakeDesktop);

it("the desktop's start page, its code loaded ahead, is drawn on the first render with no loading screen before it", async () => {
  installFakeDesktop();
  await preloadStartPage('/');

  renderApp('/library', { held: true });

  expect(screen.queryByRole('status', { name: 'Loading' })).not.toBeInTheDocument();
  expect(await screen.findByRole('heading', { level: 1, name: 'Folvendrix Library' })).toBeInTheDocument();
});
