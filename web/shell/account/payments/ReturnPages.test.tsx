import { MantineProvider } from '@mantine/core';
import { render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter } from 'react-router';
import { describe, expect, it, vi } from 'vitest';

import { bus } from '../../kit/events/event-dispatcher';
import { PaymentCancelPage, PaymentSuccessPage } from './ReturnPages';

const renderIn = (node: React.ReactNode) =>
  render(
    <StrictMode>
      <MantineProvider env="test">
        <MemoryRouter>{node}</MemoryRouter>
      </MantineProvider>
    </StrictMode>,
  );

describe('the provider return pages', () => {
  it('success says so and asks for the account record again exactly once', () => {
    const changed = vi.fn();
    bus().on('credits_changed', changed);
    renderIn(<PaymentSuccessPage />);
    expect(screen.getByRole('heading', { name: "You're all set" })).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Go to your workspace' })).toHaveAttribute('href', '/workspace');
    expect(changed).toHaveBeenCalledTimes(1);
    bus().off('credits_changed', changed);
  });

  it('cancel says nothing was charged and leads back to the plans', () => {
    const changed = vi.fn();
    bus().on('credits_changed', changed);
    renderIn(<PaymentCancelPage />);
    expect(screen.getByRole('heading', { name: 'Checkout canceled' })).toBeInTheDocument();
    expect(screen.getByText("No charge was made. You can pick a plan whenever you're ready.")).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Back to plans' })).toHaveAttribute('href', '/payments');
    expect(changed).not.toHaveBeenCalled();
    bus().off('credits_changed', changed);
  });
});
