import { screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { renderRoute } from '../tests/render';

describe('start page', () => {
  it('shows the product name inside the brand band frame and marks the document ready', async () => {
    renderRoute('/');

    const page = screen.getByTestId('app-ready');
    expect(within(page).getByRole('heading', { level: 1, name: 'Folvendrix' })).toBeInTheDocument();
    expect(screen.getByRole('banner')).toBeInTheDocument();
    await waitFor(() => expect(document.documentElement.dataset.appReady).toBe('true'));
  });

  it('is also what the page file name opens', async () => {
    const { router } = renderRoute('/index.html');

    expect(await screen.findByTestId('app-ready')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/');
  });
});

describe('unknown address', () => {
  it.each(['/nothing-here', '/library/missing/deeper', '/index.html/extra'])(
    '%s shows the not-found page and does not mark the document ready',
    (path) => {
      renderRoute(path);

      expect(screen.getByRole('heading', { level: 1, name: 'Page not found' })).toBeInTheDocument();
      expect(screen.getByRole('banner')).toBeInTheDocument();
      expect(screen.queryByTestId('app-ready')).not.toBeInTheDocument();
      expect(document.documentElement.dataset.appReady).toBeUndefined();
    },
  );

  it('links back to the start page', async () => {
    const { user, router } = renderRoute('/nothing-here');

    await user.click(screen.getByRole('link', { name: 'Go to the start page' }));

    expect(await screen.findByTestId('app-ready')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/');
  });
});
