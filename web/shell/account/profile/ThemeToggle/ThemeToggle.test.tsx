import { screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../../tests/fake-service';
import { renderSignedIn } from '../../../../tests/render-signed-in';
import { resetAppearanceForTests, themeChosen } from '../../../kit/theme/paper-mode';
import { ThemeToggle } from './ThemeToggle';

afterEach(() => {
  vi.unstubAllGlobals();
  resetAppearanceForTests();
  document.documentElement.removeAttribute('data-ren-paper');
});

const scheme = () => document.documentElement.getAttribute('data-mantine-color-scheme');

describe('ThemeToggle', () => {
  it.each([
    ['Sepia', 'sepia', 'light'],
    ['Dark', null, 'dark'],
    ['Auto (match your system)', null, 'light'],
  ] as const)('choosing %s sets paper %j on the %s scheme and saves the choice', async (label, paper, expectedScheme) => {
    const service = fakeService({ 'PATCH user/preferences': {} });
    const { user } = renderSignedIn(<ThemeToggle />, { provider: false });
    await user.click(await screen.findByRole('radio', { name: label }));
    expect(document.documentElement.getAttribute('data-ren-paper')).toBe(paper);
    expect(localStorage.getItem('ren-paper')).toBe(paper);
    expect(scheme()).toBe(expectedScheme);
    expect(themeChosen()).toBe(true);
    await waitFor(() => expect(service.calls('PATCH user/preferences')).toHaveLength(1));
    expect(service.calls('PATCH user/preferences')[0]!.body).toEqual({ theme_preference: label.split(' ')[0]!.toLowerCase() });
    expect(screen.getByRole('radio', { name: label })).toBeChecked();
  });

  it('signed out it saves nothing; a failed save only warns', async () => {
    const service = fakeService({ 'PATCH user/preferences': reply(500, { detail: 'down' }) });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const signedOut = renderSignedIn(<ThemeToggle />, { provider: false, user: null });
    await signedOut.user.click(await screen.findByRole('radio', { name: 'Dark' }));
    expect(service.sent).toHaveLength(0);
    signedOut.unmount();

    const { user } = renderSignedIn(<ThemeToggle />, { provider: false });
    await user.click(await screen.findByRole('radio', { name: 'Sepia' }));
    await waitFor(() => expect(warn).toHaveBeenCalledWith('[ThemeToggle] could not save theme preference', expect.anything()));
    expect(screen.getByRole('radio', { name: 'Sepia' })).toBeChecked();
  });
});
