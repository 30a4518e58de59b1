// Reloads of an unchanged library: the bridge answers with the very object it answered before,
// and the page, with its real sidebar, then renders nothing and works nothing out again.
import { act, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { resetBridgeForTests } from '../shell/kit/desktop/bridge';
import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop } from '../tests/fake-desktop';
import { renderApp, settle } from '../tests/render';
import type { VaultSnapshot } from '../shell/kit/desktop/vault-commands';
import { collection, manyItems, snapshot } from './test-items';

const work = vi.hoisted(() => ({ shown: 0, counts: 0, rendersOfList: 0 }));
const answer = vi.hoisted(() => ({ current: null as VaultSnapshot | null }));

vi.mock('../shell/kit/desktop/vault', async (importOriginal) => {
  const real = await importOriginal<typeof import('../shell/kit/desktop/vault')>();
  return { ...real, vaultList: vi.fn(async () => answer.current) };
});
vi.mock('./library-filter', async (importOriginal) => {
  const real = await importOriginal<typeof import('./library-filter')>();
  return {
    ...real,
    narrowingShownItems: () => {
      const shown = real.narrowingShownItems();
      return (...args: Parameters<typeof shown>) => {
        work.shown += 1;
        return shown(...args);
      };
    },
    collectionCounts: (...args: Parameters<typeof real.collectionCounts>) => {
      work.counts += 1;
      return real.collectionCounts(...args);
    },
  };
});
// Called once by every render of the list pane.
vi.mock('./list/paging', async (importOriginal) => {
  const real = await importOriginal<typeof import('./list/paging')>();
  return {
    ...real,
    pageSlice: (...args: Parameters<typeof real.pageSlice>) => {
      work.rendersOfList += 1;
      return real.pageSlice(...args);
    },
  };
});

const { vaultList } = await import('../shell/kit/desktop/vault');

let desktop: FakeDesktop;

beforeAll(async () => {
  await import('./LibraryPage');
}, 60_000);
beforeEach(() => {
  resetBridgeForTests();
  work.shown = work.counts = work.rendersOfList = 0;
  vi.mocked(vaultList).mockClear();
});
afterEach(() => {
  uninstallFakeDesktop();
  vi.useRealTimers();
});

describe('reloading an unchanged library', () => {
  it.each([
    { reply: 'complete', library: snapshot({ items: manyItems(3, { collection_ids: ['c1'] }), collections: [collection({ id: 'c1', name: 'Cardiology' })] }) },
    // The page fills the missing texts in; the same reply again still changes nothing.
    { reply: 'without the watch texts', library: { ...snapshot({ items: manyItems(3) }), watch_folder: undefined, watch_error: undefined } as unknown as VaultSnapshot },
  ])('$reply: the same object again renders and works out nothing', async ({ library }) => {
    answer.current = library;
    desktop = installFakeDesktop({ connector_status: () => ({ status: 'Ready', browsers: [], last_seen: 0 }) });
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    renderApp('/library');
    expect(await screen.findByRole('checkbox', { name: 'Select Paper 3' })).toBeInTheDocument();
    await waitFor(() => expect(desktop.calls.some((c) => c.command === 'plugin:event|listen' && (c.args as { event: string }).event === 'vault-changed')).toBe(true));
    await settle();
    const before = { ...work };
    const loads = vi.mocked(vaultList).mock.calls.length;

    await act(async () => vi.advanceTimersByTime(8_000));
    act(() => desktop.emit('vault-changed', { added: 0, duplicates: 0, linked: 0, errors: [] }));
    await settle();
    await settle();

    expect(vi.mocked(vaultList).mock.calls.length).toBeGreaterThanOrEqual(loads + 2);
    expect(work).toEqual(before);

    // A new library is worked out and shown.
    answer.current = snapshot({ items: manyItems(4) });
    await act(async () => vi.advanceTimersByTime(4_000));
    expect(await screen.findByRole('checkbox', { name: 'Select Paper 4' })).toBeInTheDocument();
    expect(work.shown).toBeGreaterThan(before.shown);
    expect(work.counts).toBeGreaterThan(before.counts);
    expect(work.rendersOfList).toBeGreaterThan(before.rendersOfList);
  });
});
