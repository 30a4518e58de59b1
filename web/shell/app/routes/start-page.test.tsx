// A file of its own: the Library's code must not have been loaded by an earlier case.
import { screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { renderApp } from '../../../tests/render';
import { preloadStartPage, startAddress } from './AppRoutes';

afterEach(uninstallFakeDesktop);

it("the desktop's start page, its code loaded ahead, is drawn on the first render with no loading screen before it", async () => {
  installFakeDesktop();
  await preloadStartPage('/');

  renderApp('/library', { held: true });

  expect(screen.queryByRole('status', { name: 'Loading' })).not.toBeInTheDocument();
  expect(await screen.findByRole('heading', { level: 1, name: 'Folvendrix Library' })).toBeInTheDocument();
});

it.each([
  ['a bare "/" inside the desktop', true, '/', '', '/library'],
  ['"/" with the sign-in return inside the desktop', true, '/', '?code=abc&state=xyz', '/?code=abc&state=xyz'],
  ['another page inside the desktop', true, '/workspace', '', '/workspace'],
  ['"/" in a browser', false, '/', '', '/'],
])('the address a start at %s is drawn at', (_name, desktop, pathname, search, expected) => {
  if (desktop) installFakeDesktop();

  expect(startAddress(pathname, search)).toBe(expected);
});
