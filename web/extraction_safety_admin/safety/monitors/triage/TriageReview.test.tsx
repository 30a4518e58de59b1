import { fireEvent, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { renderSignedIn } from '../../../../tests/render-signed-in';
import { applyDecision, type Decision, type RetrievalItem } from '../retrieval-model';
import { item } from '../test-retrieval-items';
import { initialTriage, keyAction, move } from './triage-model';
import { TriageReview } from './TriageReview';

/** The dialog over items that change as the card's do: at once on every choice. */
function open(items: RetrievalItem[], start = 0) {
  const decisions: Array<[string, Decision | null]> = [];
  const onClose = vi.fn();
  function Card() {
    const [list, setList] = useState(items);
    return (
      <TriageReview
        ids={items.map((i) => i.item_id)}
        items={list}
        start={start}
        onDecide={(id, decision) => {
          decisions.push([id, decision]);
          setList((l) => l.map((i) => (i.item_id === id ? applyDecision(i, decision) : i)));
        }}
        onClose={onClose}
      />
    );
  }
  const view = renderSignedIn(<Card />);
  const dialog = screen.getByRole('dialog', { name: 'Review papers' });
  // Keys reach the dialog from whatever has the focus inside it.
  const press = (key: string, mods: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(dialog.querySelector('.triage__keys')!.firstElementChild!, { key, ...mods });
  const live = () => dialog.querySelector('[aria-live="polite"]')?.textContent;
  return { ...view, dialog, press, live, decisions, onClose };
}

const three = () => [item('a', { abstract: 'First abstract.' }), item('b', { decision: 'get', decided_by: 'system', likely: 'likely' }), item('c')];

describe('the review dialog', () => {
  it('G on the last paper shows the done view with "1 choice saved." and announces the end', () => {
    const { dialog, press, live, decisions } = open(three(), 2);
    expect(within(dialog).getByText('3 of 3')).toBeInTheDocument();
    press('g');
    expect(decisions).toEqual([['c', 'get']]);
    expect(within(dialog).getByText('All done')).toBeInTheDocument();
    expect(within(dialog).getByText('1 choice saved.')).toBeInTheDocument();
    expect(live()).toBe('Marked get. That was the last paper.');
    expect(within(dialog).getByRole('progressbar', { name: 'Progress through the papers' })).toHaveAttribute('aria-valuenow', '100');
  });

  it('moves on after each choice and announces the new position', () => {
    const { dialog, press, live, decisions } = open(three());
    press('S');
    expect(within(dialog).getByText('2 of 3')).toBeInTheDocument();
    expect(live()).toBe('Marked skip. 2 of 3');
    expect(within(dialog).getByText('We chose: get')).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole('button', { name: /^Get/ }));
    expect(decisions).toEqual([
      ['a', 'skip'],
      ['b', 'get'],
    ]);
  });

  it('undo after skipping a paper the service marked "get" sends null, not a reviewer\'s get', () => {
    const { dialog, press, live, decisions } = open(three(), 1);
    press('s');
    press('u');
    expect(decisions).toEqual([
      ['b', 'skip'],
      ['b', null],
    ]);
    expect(live()).toBe('Undone. 2 of 3');
    expect(within(dialog).getByText('We chose: get')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Undo last choice' })).toBeDisabled();
  });

  it("undo puts back a reviewer's own earlier choice", () => {
    const { press, decisions } = open([item('a', { decision: 'skip', decided_by: 'reviewer' })]);
    press('g');
    press('U');
    expect(decisions).toEqual([
      ['a', 'get'],
      ['a', 'skip'],
    ]);
  });

  it('Ctrl+S, Command+S and Alt+G choose nothing', () => {
    const { dialog, press, decisions } = open(three());
    press('s', { ctrlKey: true });
    press('s', { metaKey: true });
    press('g', { altKey: true });
    expect(decisions).toEqual([]);
    expect(within(dialog).getByText('1 of 3')).toBeInTheDocument();
  });

  it('keeps the focus inside as the done view and the paper swap places', () => {
    const { dialog, press } = open(three(), 2);
    press('g');
    expect(document.activeElement).toBe(within(dialog).getByRole('button', { name: 'Close' }));
    fireEvent.keyDown(document.activeElement!, { key: 'u' });
    expect(document.activeElement).toBe(within(dialog).getByRole('button', { name: /^Get/ }));
    expect(within(dialog).getByText('3 of 3')).toBeInTheDocument();
  });

  it('from the done view Left returns to the last paper and Right does nothing', () => {
    const { dialog, press } = open(three(), 2);
    press('g');
    press('ArrowRight');
    expect(within(dialog).getByText('All done')).toBeInTheDocument();
    press('ArrowLeft');
    expect(within(dialog).getByText('3 of 3')).toBeInTheDocument();
    press('ArrowRight');
    expect(within(dialog).getByText('3 of 3')).toBeInTheDocument();
  });

  it('a start beyond the list opens on the last paper; Escape and the close button close', () => {
    const { dialog, press, onClose } = open(three(), 9);
    expect(within(dialog).getByText('3 of 3')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: /^Next/ })).toBeDisabled();
    press('Escape');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close review' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('shows the abstract, or says there is none', () => {
    const { dialog, press } = open(three());
    expect(within(dialog).getByText('First abstract.')).toBeInTheDocument();
    press('ArrowRight');
    expect(within(dialog).getByText('No abstract available. Open the paper to read it.')).toBeInTheDocument();
  });
});

describe('the review walk', () => {
  it.each([
    [{ key: 'g' }, 'get'],
    [{ key: 'G' }, 'get'],
    [{ key: 'S' }, 'skip'],
    [{ key: 'ArrowLeft' }, 'previous'],
    [{ key: 'u' }, 'undo'],
    [{ key: 'Escape' }, 'close'],
    [{ key: 'x' }, null],
    [{ key: 's', ctrlKey: true }, null],
  ])('%j is %s', (event, action) => {
    expect(keyAction({ ctrlKey: false, metaKey: false, altKey: false, ...event })).toBe(action);
  });

  it('stays within the list and treats an empty list as done at once', () => {
    expect(initialTriage(3, -4).index).toBe(0);
    expect(move(initialTriage(3, 2), 1, 3).index).toBe(2);
    expect(move(initialTriage(3, 0), -1, 3).index).toBe(0);
    expect(initialTriage(0, 5).index).toBe(0);
  });
});
