import { fireEvent, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';

import { renderSignedIn } from '../../../tests/render-signed-in';
import { cellText, RecordsTable } from './RecordsTable';

describe('the records table', () => {
  it.each([
    [['A', 'B'], 'A, B'],
    [null, ''],
    [2019, '2019'],
  ])('cell %j reads %j', (value, text) => {
    expect(cellText(value)).toBe(text);
  });

  it('cuts a 300-character cell to 280 and "…" until its row opens, and closes the row for a new list', () => {
    const long = 'x'.repeat(300);
    const { rerender } = renderSignedIn(<RecordsTable results rows={[{ title: long, Decision: 'Maybe later', note: '' }]} columns={['title', 'Decision', 'note']} />, {
      provider: false,
    });
    const cell = screen.getByText(`${'x'.repeat(280)}…`);
    expect(screen.getByText('Maybe Later')).toHaveClass('status-pill--warn');
    expect(screen.getByText('—')).toBeInTheDocument();
    fireEvent.click(cell);
    expect(screen.getByText(long)).toBeInTheDocument();
    rerender(<RecordsTable results rows={[{ title: long, Decision: 'pending' }]} columns={['title', 'Decision']} />);
    expect(screen.getByText(`${'x'.repeat(280)}…`)).toBeInTheDocument();
    expect(screen.getByText('pending')).not.toHaveClass('status-pill');
  });

  it('pages through rows, ten at a time, and renders nothing without rows', () => {
    const rows = Array.from({ length: 25 }, (_, i) => ({ title: `Row ${i + 1}` }));
    const { container, rerender } = renderSignedIn(<RecordsTable rows={rows} columns={['title']} />, { provider: false });
    expect(screen.getByText('Row 10')).toBeInTheDocument();
    expect(screen.queryByText('Row 11')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '3' }));
    expect(screen.getByText('Row 25')).toBeInTheDocument();
    rerender(<RecordsTable rows={[]} columns={['title']} />);
    expect(container.querySelector('table')).toBeNull();
  });

  it('selects a row by its tick box without opening it, and the header ticks the rest', () => {
    const selected = new Set<string>(['a']);
    const toggled: string[] = [];
    const rows = [
      { id: 'a', title: 'First' },
      { id: 'b', title: 'Second' },
    ];
    renderSignedIn(
      <RecordsTable
        results
        selectable
        rows={rows}
        columns={['title']}
        isRowSelected={(k) => selected.has(k)}
        onToggleRow={(k) => toggled.push(k)}
        selectedCount={1}
        renderDetail={(r) => `Detail of ${String(r.title)}`}
      />,
      { provider: false },
    );
    expect(screen.getByRole('checkbox', { name: 'Select all rows' })).toHaveProperty('indeterminate', true);
    fireEvent.click(screen.getAllByRole('checkbox', { name: 'Select row' })[1]!);
    expect(toggled).toEqual(['b']);
    expect(screen.queryByText('Detail of Second')).toBeNull();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select all rows' }));
    expect(toggled).toEqual(['b', 'b']);
    fireEvent.click(screen.getByText('First'));
    expect(screen.getByText('Detail of First')).toBeInTheDocument();
  });

  it('opens a row from the keyboard: Tab reaches it, Enter and Space open and close it, its tick box keeps its own keys', async () => {
    const user = userEvent.setup();
    const toggled: string[] = [];
    const rows = [
      { id: 'a', title: 'First' },
      { id: 'b', title: 'Second' },
    ];
    renderSignedIn(<RecordsTable results selectable rows={rows} columns={['title']} onToggleRow={(k) => toggled.push(k)} renderDetail={(r) => `Detail of ${String(r.title)}`} />, {
      provider: false,
    });
    const [, first, second] = screen.getAllByRole('row');
    await user.tab(); // the header's tick box
    await user.tab();
    expect(first).toHaveFocus();
    expect(first).toHaveAttribute('aria-expanded', 'false');
    await user.keyboard('{Enter}');
    expect(screen.getByText('Detail of First')).toBeInTheDocument();
    expect(first).toHaveAttribute('aria-expanded', 'true');
    await user.tab();
    expect(screen.getAllByRole('checkbox', { name: 'Select row' })[0]).toHaveFocus();
    await user.keyboard(' ');
    expect(toggled).toEqual(['a']);
    expect(screen.getByText('Detail of First')).toBeInTheDocument();
    await user.tab();
    expect(second).toHaveFocus();
    await user.keyboard(' ');
    expect(screen.getByText('Detail of Second')).toBeInTheDocument();
    expect(screen.queryByText('Detail of First')).toBeNull();
    await user.keyboard(' ');
    expect(screen.queryByText('Detail of Second')).toBeNull();
  });
});
