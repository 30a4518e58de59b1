import { MantineProvider } from '@mantine/core';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';

import { bus, type ToastRequest } from '../../../kit/events/event-dispatcher';
import { theme } from '../../../kit/theme/theme';
import { CreditMovementsPanel, kindLabel, movementDetail, type CreditHistoryPage, type CreditTransaction } from './CreditMovementsPanel';

function row(id: string, extra: Partial<CreditTransaction> = {}): CreditTransaction {
  return { id, created_at: '2026-03-05T12:00:00Z', kind: 'debit', amount: -12, balance_monthly_after: 1200, balance_purchased_after: 0, ...extra };
}

function renderPanel(fetchPage: (cursor?: string) => Promise<CreditHistoryPage>) {
  const user = userEvent.setup();
  render(
    <MantineProvider theme={theme} env="test">
      <CreditMovementsPanel fetchPage={fetchPage} />
    </MantineProvider>,
  );
  return { user, head: screen.getByRole('button', { name: 'Movements' }) };
}

describe('kinds and details', () => {
  it.each([
    ['debit', 'Debit', undefined],
    ['refund', 'Refund', 'teal'],
    ['purchase', 'Purchase', 'teal'],
    ['admin_grant', 'Admin grant', 'blue'],
    ['admin_set', 'Admin set', 'blue'],
    ['monthly_reset', 'Monthly reset', 'blue'],
    ['expiry', 'Expired', 'orange'],
    ['bonus_v2', 'bonus_v2', undefined],
    ['constructor', 'constructor', undefined],
  ])('%s reads %s', (kind, label, color) => {
    expect(kindLabel(kind)).toEqual(color ? { label, color } : { label });
  });

  it.each([
    [{ job_id: '0123456789abcdef', actor_email: 'a@b.c', note: 'n' }, 'job 01234567'],
    [{ job_id: null, actor_email: 'a@b.c', note: 'n' }, 'by a@b.c'],
    [{ note: 'Goodwill' }, 'Goodwill'],
    [{ note: '' }, '—'],
  ])('detail of %j is %s', (fields, text) => {
    expect(movementDetail(fields)).toBe(text);
  });
});

describe('CreditMovementsPanel', () => {
  it('loads on first expanding only, appends later pages, and hides "Load more" at the end', async () => {
    const fetchPage = vi.fn(async (cursor?: string): Promise<CreditHistoryPage> =>
      cursor === 'c2'
        ? { transactions: [row('t3', { kind: 'purchase', amount: 1000, balance_purchased_after: 1000 })], next_cursor: null }
        : { transactions: [row('t1'), row('t2', { amount: 0, job_id: 'abcdef0123456' })], next_cursor: 'c2' },
    );
    const { user, head } = renderPanel(fetchPage);
    expect(head).toHaveAttribute('aria-expanded', 'false');
    expect(fetchPage).not.toHaveBeenCalled();

    await user.click(head);
    expect(head).toHaveAttribute('aria-expanded', 'true');
    const table = await screen.findByRole('table');
    expect(within(table).getAllByRole('row')).toHaveLength(3);
    expect(within(table).getAllByText('Mar 5, 2026')).toHaveLength(2);
    expect(within(table).getAllByText('1,200 monthly · 0 purchased')).toHaveLength(2);
    expect(within(table).getByText('job abcdef01')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Load more' }));
    await waitFor(() => expect(within(table).getAllByRole('row')).toHaveLength(4));
    expect(fetchPage).toHaveBeenLastCalledWith('c2');
    expect(within(table).getByText('+1,000')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();

    // Collapsing and expanding again shows what is there without asking.
    await user.click(head);
    head.focus();
    await user.keyboard('{Enter}');
    expect(head).toHaveAttribute('aria-expanded', 'true');
    expect(fetchPage).toHaveBeenCalledTimes(2);
  });

  it('says when there are no movements', async () => {
    const { user, head } = renderPanel(async () => ({ transactions: [] }));
    await user.click(head);
    expect(await screen.findByText('No credit movements yet.')).toBeInTheDocument();
  });

  it('a failed first page gives a notice, and the next expanding tries again', async () => {
    const seen: ToastRequest[] = [];
    const listener = (t: ToastRequest) => seen.push(t);
    bus().on('notification', listener);
    const fetchPage = vi
      .fn()
      .mockRejectedValueOnce(new TypeError('offline'))
      .mockResolvedValueOnce({ transactions: [row('t1')] });
    const { user, head } = renderPanel(fetchPage);
    await user.click(head);
    await waitFor(() => expect(seen).toContainEqual({ type: 'error', title: 'Credit history', message: "Couldn't load credit movements." }));
    await user.click(head);
    await user.click(head);
    expect(await screen.findByRole('table')).toBeInTheDocument();
    bus().off('notification', listener);
  });
});
