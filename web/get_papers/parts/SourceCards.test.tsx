import { MantineProvider } from '@mantine/core';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';

const vault = vi.hoisted(() => ({ vaultList: vi.fn() }));
vi.mock('../../shell/kit/desktop/bridge', () => ({ isDesktop: () => true }));
vi.mock('../../shell/kit/desktop/vault', () => vault);

import { SourceCards } from './SourceCards';

const items = (withFile: number, without: number) => ({
  items: [...Array.from({ length: withFile }, () => ({ filename: 'a.pdf' })), ...Array.from({ length: without }, () => ({ filename: '' }))],
});

function show(last: 'paste' | null = null) {
  const onChoose = vi.fn();
  render(
    <MantineProvider env="test">
      <SourceCards last={last} locked={false} onChoose={onChoose} />
    </MantineProvider>,
  );
  const cards = within(screen.getByRole('group', { name: 'Where are the papers' })).getAllByRole('button');
  return { cards, onChoose };
}

describe('source cards', () => {
  it.each([
    ['ArrowRight', 0, 1],
    ['ArrowDown', 3, 0],
    ['ArrowLeft', 0, 3],
    ['ArrowUp', 2, 1],
    ['Home', 2, 0],
    ['End', 1, 3],
  ])('%s from card %i moves to card %i', async (key, from, to) => {
    vault.vaultList.mockResolvedValue(items(1, 1));
    const { cards } = show();
    cards[from]!.focus();
    await userEvent.keyboard(`{${key}}`);
    expect(cards[to]).toHaveFocus();
  });

  it.each([
    [items(2, 0), 'Every reference has a PDF'],
    [items(0, 0), '0 references without a PDF'],
    [items(0, 1), '1 reference without a PDF'],
    [items(1, 1200), '1,200 references without a PDF'],
  ])('the library card counts references without a PDF', async (snapshot, note) => {
    vault.vaultList.mockResolvedValue(snapshot);
    show();
    expect(await screen.findByText(note)).toBeInTheDocument();
  });

  it('says so when the library cannot be read, marks the last source and chooses on click', async () => {
    vault.vaultList.mockRejectedValue('locked');
    const { cards, onChoose } = show('paste');
    expect(await screen.findByText('References with no PDF yet')).toBeInTheDocument();
    expect(within(cards[3]!).getByText('Last used')).toBeInTheDocument();
    expect(screen.getAllByText('Last used')).toHaveLength(1);
    await userEvent.click(cards[2]!);
    expect(onChoose).toHaveBeenCalledWith('monitor');
  });
});
