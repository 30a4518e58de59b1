// Library records and the page's API as its parts see it, for the page's tests.
import { vi } from 'vitest';

import type { Collection, ImportSummary, Item, VaultSnapshot } from '../shell/kit/desktop/vault-commands';
import type { BrowserExtensionState } from './data/useBrowserExtension';
import type { LibraryPageApi } from './page-api';

export function item(fields: Partial<Item> = {}): Item {
  return {
    id: 'id',
    title: 'A title',
    authors: '',
    year: '',
    doi: '',
    abstract_text: '',
    collection: '',
    filename: '',
    size: 0,
    hash: '',
    added: '2026-01-01 10:00:00',
    journal: '',
    url: '',
    citation_json: '',
    collection_ids: [],
    ...fields,
  };
}

export function collection(fields: Partial<Collection> & { id: string }): Collection {
  return { name: fields.id, pinned: false, last_used: '', ...fields };
}

export function snapshot(fields: Partial<VaultSnapshot> = {}): VaultSnapshot {
  return { items: [], collections: [], links: [], root: '/home/tester/vault', watch_folder: '', watch_error: '', ...fields };
}

/** `count` references with PDFs, ids "r1", "r2", ..., titled "Paper 1", ... */
export function manyItems(count: number, fields: Partial<Item> = {}): Item[] {
  return Array.from({ length: count }, (_, at) => item({ id: `r${at + 1}`, title: `Paper ${at + 1}`, filename: `paper-${at + 1}.pdf`, size: 1_048_576, ...fields }));
}

export function fakeExtension(fields: Partial<BrowserExtensionState> = {}): BrowserExtensionState {
  return { phase: 'not_installed', browsers: [], message: '', refresh: vi.fn(), ...fields };
}

/** A page API of spies around a snapshot and an extension state. */
export function fakePage(fields: Partial<LibraryPageApi> = {}): LibraryPageApi {
  return {
    desktop: true,
    snapshot: snapshot(),
    selectedCollection: '',
    busy: false,
    setBusy: vi.fn(),
    setError: vi.fn(),
    setSuccess: vi.fn(),
    reload: vi.fn(async () => {}),
    showSummary: vi.fn(async (_: ImportSummary) => {}),
    selectCollection: vi.fn(),
    clearSelectionAndOpenItem: vi.fn(),
    holdEdits: vi.fn(),
    leave: vi.fn((go: () => void) => go()),
    patchSnapshot: vi.fn((_: (s: VaultSnapshot) => VaultSnapshot) => {}),
    openDialog: vi.fn(),
    extension: fakeExtension(),
    withAgreement: <T>(run: () => Promise<T>) => run(),
    ...fields,
  };
}
