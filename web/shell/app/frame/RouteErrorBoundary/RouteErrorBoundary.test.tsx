import { MantineProvider } from '@mantine/core';
import { render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import { RouteErrorBoundary } from './RouteErrorBoundary';

afterEach(() => {
  vi.restoreAllMocks();
  document.getElementById('first-screen')?.remove();
});

function Failing(): never {
  throw new Error('the page broke');
}

it("a failing first page takes the window's first-frame outline away, so it does not show around the card", () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  document.body.insertAdjacentHTML('afterbegin', '<div id="first-screen" aria-hidden="true"></div>');
  document.documentElement.setAttribute('data-first-screen', 'light');

  render(
    <MantineProvider env="test">
      <RouteErrorBoundary>
        <Failing />
      </RouteErrorBoundary>
    </MantineProvider>,
  );

  expect(screen.getByRole('heading', { name: 'Something went wrong on our side' })).toBeInTheDocument();
  expect(document.getElementById('first-screen')).toBeNull();
  expect(document.documentElement).not.toHaveAttribute('data-first-screen');
});
