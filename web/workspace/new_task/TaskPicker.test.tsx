import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { renderSignedIn } from '../../tests/render-signed-in';
import { LAST_KIND_KEY } from './picker-model';
import { TaskPicker, type TaskPickerProps } from './TaskPicker';

function show(props: Partial<TaskPickerProps> = {}) {
  const calls = { select: vi.fn(), monitor: vi.fn(), phi: vi.fn() };
  renderSignedIn(
    <TaskPicker
      firstName="Ada"
      accountLoading={false}
      askPhi={false}
      phi={null}
      onPhiChange={calls.phi}
      onSelect={calls.select}
      onOpenMonitor={calls.monitor}
      showCredits
      {...props}
    />,
    { provider: false },
  );
  return calls;
}

const card = (title: string) => screen.getByRole('heading', { name: title, level: 3 }).closest('button') as HTMLButtonElement;

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('kinds', () => {
  it('a stored "safety" opens on its tasks, and Back marks Drug safety as last used', () => {
    localStorage.setItem(LAST_KIND_KEY, 'safety');
    show();
    expect(screen.getByRole('heading', { name: 'Check papers' })).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Weekly monitor' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(card('Drug safety')).toHaveTextContent('Last used');
    expect(card('Systematic review')).not.toHaveTextContent('Last used');
    expect(document.activeElement).toBe(card('Drug safety'));
  });

  it.each([
    ['a stored "other"', () => localStorage.setItem(LAST_KIND_KEY, 'other')],
    [
      'unreadable storage',
      () =>
        vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
          throw new Error('denied');
        }),
    ],
  ])('%s shows both kind cards and the greeting', (_, arrange) => {
    arrange();
    show();
    expect(card('Systematic review')).toBeInTheDocument();
    expect(card('Drug safety')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'What are we doing today, Ada?' })).toBeInTheDocument();
  });

  it('choosing a kind stores it and focuses its title; Left on the first card focuses the last', () => {
    show();
    card('Systematic review').focus();
    fireEvent.keyDown(card('Systematic review'), { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(card('Drug safety'));
    fireEvent.click(card('Systematic review'));
    expect(localStorage.getItem(LAST_KIND_KEY)).toBe('review');
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Systematic review', level: 2 }));
  });
});

describe('tasks', () => {
  it('with patient data on and no answer, full text does nothing while the weekly monitor still opens', () => {
    localStorage.setItem(LAST_KIND_KEY, 'review');
    const calls = show({ askPhi: true });
    expect(screen.getByText('Answer the PHI question first.')).toBeInTheDocument();
    expect(screen.getByText('Choose one to continue.')).toBeInTheDocument();
    fireEvent.click(card('Full-text screening'));
    expect(calls.select).not.toHaveBeenCalled();
    expect(card('Full-text screening')).toHaveClass('mode-card--disabled');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    fireEvent.click(card('Drug safety'));
    fireEvent.click(card('Weekly monitor'));
    expect(calls.monitor).toHaveBeenCalledTimes(1);
  });

  it('on the unlimited plan the full-text card lists no credit figure', () => {
    localStorage.setItem(LAST_KIND_KEY, 'review');
    show({ showCredits: false });
    expect(card('Full-text screening')).toHaveTextContent('Up to 1,000 PDFs · 10,000 pages per run');
    expect(card('Full-text screening')).not.toHaveTextContent('credit');
  });

  it('a chosen task is pending, locks the others, and clears after 6,000 ms', () => {
    vi.useFakeTimers();
    localStorage.setItem(LAST_KIND_KEY, 'review');
    const calls = show();
    fireEvent.click(card('Abstract screening'));
    expect(calls.select).toHaveBeenCalledWith('abstract');
    expect(card('Abstract screening')).toHaveTextContent('Opening…');
    fireEvent.click(card('Full-text screening'));
    expect(calls.select).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(5_999));
    expect(card('Abstract screening')).toHaveTextContent('Opening…');
    act(() => vi.advanceTimersByTime(1));
    expect(card('Abstract screening')).toHaveTextContent('Upload references');
    fireEvent.click(card('Full-text screening'));
    expect(calls.select).toHaveBeenLastCalledWith('full_text');
  });
});

describe('moving between the two steps', () => {
  const fading = () => [...document.querySelectorAll('.task-picker__enter')];

  it('fades in the step the user moves to, never the one the picker opens on', () => {
    show();
    expect(fading()).toEqual([]);
    fireEvent.click(card('Systematic review'));
    const title = screen.getByRole('heading', { name: 'Systematic review', level: 2 });
    expect(fading()).toEqual([title.parentElement, card('Abstract screening').parentElement, screen.getByText(/^Abstracts → Full text → Extraction/)]);
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(fading()).toEqual([screen.getByRole('heading', { name: 'What are we doing today, Ada?' }).parentElement, card('Drug safety').parentElement]);
  });

  it('shows each step at once when the system asks for reduced motion', () => {
    const plain = window.matchMedia;
    vi.spyOn(window, 'matchMedia').mockImplementation((query) => ({ ...plain(query), matches: query === '(prefers-reduced-motion: reduce)' }));
    show();
    fireEvent.click(card('Drug safety'));
    expect(screen.getByRole('heading', { name: 'Check papers' })).toBeInTheDocument();
    expect(fading()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(fading()).toEqual([]);
  });
});
