import { MantineProvider } from '@mantine/core';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../../events/event-dispatcher';
import { Toasts } from './Toasts';

beforeEach(() => {
  vi.useFakeTimers();
  render(
    <MantineProvider>
      <Toasts />
    </MantineProvider>,
  );
});

afterEach(() => vi.useRealTimers());

const shown = () => [...document.querySelectorAll('[data-visible="true"]')];
const emit = (request: Parameters<ReturnType<typeof bus>['emit']>[1]) => act(() => bus().emit('notification', request as never));

describe('toasts', () => {
  it('a request with only a message is an information toast for 4 seconds, then slides out and goes', () => {
    emit({ message: 'Saved.' });

    expect(shown()).toHaveLength(1);
    expect(shown()[0]?.getAttribute('data-toast-type')).toBe('info');
    act(() => vi.advanceTimersByTime(3999));
    expect(shown()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toHaveLength(0);
    expect(screen.getByText('Saved.')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(600));
    expect(screen.queryByText('Saved.')).not.toBeInTheDocument();
  });

  it('shows two identical requests once, and the same request again after the first is hidden', () => {
    emit({ type: 'error', message: 'Could not save.' });
    emit({ type: 'error', message: 'Could not save.' });
    emit({ type: 'warning', message: 'Could not save.' });
    expect(shown()).toHaveLength(2);

    act(() => vi.advanceTimersByTime(4000));
    emit({ type: 'error', message: 'Could not save.' });
    expect(shown()).toHaveLength(1);
  });

  it('a request with a key replaces the shown toast of that key, and only that one', () => {
    emit({ type: 'info', title: 'Working…', message: '', key: 'job' });
    emit({ type: 'info', title: 'Elsewhere', message: 'Other work.', key: 'other' });
    emit({ type: 'error', title: 'Failed', message: 'Busy', key: 'job' });
    expect(shown().map((t) => t.textContent)).toEqual([expect.stringContaining('Elsewhere'), expect.stringContaining('Failed')]);
    // The same outcome again replaces the first rather than being dropped beside it.
    emit({ type: 'error', title: 'Failed', message: 'Busy', key: 'job' });
    expect(shown()).toHaveLength(2);
    act(() => vi.advanceTimersByTime(600));
    expect(screen.queryByText('Working…')).not.toBeInTheDocument();
  });

  it('a toast with actions stays 10 seconds; choosing one runs it and hides the toast', () => {
    const open = vi.fn();
    emit({
      type: 'success',
      title: 'Saved a.pdf',
      message: 'In your Downloads folder.',
      actions: [
        { label: 'Open', onClick: open },
        { label: 'Show in folder', onClick: vi.fn() },
      ],
    });

    act(() => vi.advanceTimersByTime(9999));
    expect(shown()).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Open' })).toHaveClass('app-button');
    expect(screen.getByRole('button', { name: 'Show in folder' })).toHaveClass('app-button', 'app-button-outline');
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));

    expect(open).toHaveBeenCalledTimes(1);
    expect(shown()).toHaveLength(0);
  });

  it('drops the connected notice and announces a reconnection for 3 seconds', () => {
    emit({ message: 'Connected — live updates are on.' });
    expect(shown()).toHaveLength(0);

    act(() => bus().emit('ws_reconnected'));
    expect(screen.getByText('Reconnected — live updates are on.')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(3000));
    expect(shown()).toHaveLength(0);
  });

  it('shows a message from the service as text', () => {
    emit({ type: 'error', message: '<img src=x onerror="window.__pwned=1">' });

    expect(screen.getByText('<img src=x onerror="window.__pwned=1">')).toBeInTheDocument();
    expect(document.querySelector('[data-toasts] img')).toBeNull();
  });
});
