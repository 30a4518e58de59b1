import { MantineProvider } from '@mantine/core';
import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { FirstPaymentCard } from './FirstPaymentCard';

describe('FirstPaymentCard', () => {
  it.each([
    ['a start ahead names the charge date', '2999-03-05T12:00:00Z', 'Your first payment is charged on Mar 5, 2999, when your contract starts.'],
    ['a start already past says the payment is on its way', '2020-01-01T00:00:00Z', 'Your first payment is on its way. Bank payments take about 4 business days to clear.'],
    ['no start says the same', undefined, 'Your first payment is on its way. Bank payments take about 4 business days to clear.'],
  ])('%s', (_name, startsAt, first) => {
    render(
      <MantineProvider env="test">
        <FirstPaymentCard seats={{ first_payment_pending: true, contract_starts_at: startsAt }} />
      </MantineProvider>,
    );
    expect(screen.getByText('Waiting for your first payment')).toBeInTheDocument();
    expect(screen.getByText(first)).toBeInTheDocument();
    expect(screen.getByText('Your organization activates as soon as it clears. You can invite members now.')).toBeInTheDocument();
  });
});
