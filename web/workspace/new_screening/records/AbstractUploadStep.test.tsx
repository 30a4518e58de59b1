import { fireEvent, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { setDownloadHandler, type DownloadRequest } from '../../../shell/kit/desktop/downloads';
import { resetBridgeForTests } from '../../../shell/kit/desktop/bridge';
import { installFakeDesktop, uninstallFakeDesktop } from '../../../tests/fake-desktop';
import { fakeService } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { AbstractUploadStep, type AbstractUploadStepProps } from './AbstractUploadStep';
import { emptyUploadState, type AbstractUploadState } from './record-set';

afterEach(() => {
  resetBridgeForTests();
  uninstallFakeDesktop();
  setDownloadHandler(null);
});

let current: AbstractUploadState = emptyUploadState;
function Host(props: Partial<AbstractUploadStepProps>) {
  const [state, setState] = useState<AbstractUploadState>({ ...emptyUploadState });
  current = state;
  return <AbstractUploadStep uploadState={state} onUploadChange={setState} {...props} />;
}

const rows = (n: number, prefix = 'T') => Array.from({ length: n }, (_, i) => ({ title: `${prefix} ${i}`, abstract: 'A' }));

function service(answers: unknown[]) {
  const queue = [...answers];
  return fakeService({
    'POST parse_documents': () => queue.shift(),
    'POST deduplicate': { id: 'job-9' },
    'GET deduplicate/job-9': { status: 'complete', num_duplicates_removed: 0 },
    'DELETE deduplicate/job-9': {},
  });
}

function drop(files: File[]) {
  fireEvent.drop(screen.getByTestId('citation-drop'), { dataTransfer: { files } });
}

describe('adding citation files', () => {
  it('adds the first of two same-named files and lists a file without any abstract with 0 records', async () => {
    const api = service([
      { rows: rows(3), num_rows_dropped: 1, dropped_rows: [{ position: 4, reason: 'missing_abstract', title: 'X' }] },
      {
        rows: [],
        num_rows_dropped: 2,
        message: 'none',
        dropped_rows: [
          { position: 1, reason: 'missing_abstract' },
          { position: 2, reason: 'missing_abstract' },
        ],
      },
    ]);
    renderSignedIn(<Host />, { provider: false });
    drop([new File(['x'], 'refs.ris'), new File(['y'], 'refs.ris'), new File(['z'], 'empty.nbib')]);
    await screen.findByText('empty.nbib: no record has both a title and an abstract. All 2 are listed as skipped.');
    expect(screen.getByText('refs.ris is already added.')).toBeInTheDocument();
    expect(api.calls('POST parse_documents')).toHaveLength(2);
    expect(screen.getByText('0 records · 2 skipped')).toBeInTheDocument();
    expect(current.sources.map((s) => [s.name, s.rows, s.dropped])).toEqual([
      ['refs.ris', 3, 1],
      ['empty.nbib', 0, 2],
    ]);
    expect(current.skippedRecords.map((r) => r.source_file)).toEqual(['refs.ris', 'empty.nbib', 'empty.nbib']);
  });

  it('leaves out a file with nothing usable, with its message', async () => {
    service([{ rows: [], num_rows_dropped: 1, message: 'The file could not be read.', dropped_rows: [{ position: 1, reason: 'unreadable' }] }]);
    renderSignedIn(<Host />, { provider: false });
    drop([new File(['x'], 'bad.csv')]);
    await screen.findByText('bad.csv: The file could not be read.');
    expect(current.sources).toEqual([]);
  });

  it('after "No duplicates found" refuses new files until all are removed, and page-hide sends one DELETE', async () => {
    const api = service([
      { rows: rows(2), num_rows_dropped: 0, dropped_rows: [] },
      { rows: rows(1, 'B'), dropped_rows: [] },
    ]);
    renderSignedIn(<Host />, { provider: false });
    drop([new File(['x'], 'a.ris')]);
    await screen.findByText('2 records ready');
    fireEvent.click(screen.getByRole('button', { name: 'Remove duplicates' }));
    await screen.findByRole('button', { name: /No duplicates found/ }, { timeout: 3000 });
    expect(current.dedupeRun).toBe(true);
    drop([new File(['x'], 'b.ris')]);
    await flush();
    expect(api.calls('POST parse_documents')).toHaveLength(1);
    expect(screen.getByText('Duplicates removed. Remove all files to start again.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Remove all files' }));
    expect(current).toEqual(emptyUploadState);

    // A running job: hiding the page abandons it once.
    api.answer('GET deduplicate/job-9', { status: 'running' });
    api.answer('POST parse_documents', { rows: rows(2), dropped_rows: [] });
    drop([new File(['x'], 'c.ris')]);
    await screen.findByText('2 records ready');
    fireEvent.click(screen.getByRole('button', { name: 'Remove duplicates' }));
    await waitFor(() => expect(api.calls('GET deduplicate/job-9').length).toBeGreaterThan(1), { timeout: 3000 });
    fireEvent(window, new Event('pagehide'));
    fireEvent(window, new Event('pagehide'));
    await waitFor(() => expect(api.calls('DELETE deduplicate/job-9')).toHaveLength(1));
    expect(current.dedupeRun).toBe(false);
  });
});

describe('removing duplicates', () => {
  it('scans the preview while the job runs and stops while the duplicates are struck out', async () => {
    const [alpha, beta] = [
      { title: 'Alpha', abstract: 'A' },
      { title: 'Beta', abstract: 'B' },
    ];
    const api = fakeService({
      'POST parse_documents': { rows: [alpha, beta, { title: 'beta!', abstract: 'B' }], dropped_rows: [] },
      'POST deduplicate': { id: 'job-9' },
      'GET deduplicate/job-9': { status: 'running' },
      'DELETE deduplicate/job-9': {},
    });
    renderSignedIn(<Host />, { provider: false });
    drop([new File(['x'], 'a.ris')]);
    await screen.findByText('3 records ready');
    const preview = screen.getByTestId('records-preview');
    expect(preview).not.toHaveClass('records-preview--scanning');

    fireEvent.click(screen.getByRole('button', { name: 'Remove duplicates' }));
    await waitFor(() => expect(api.calls('GET deduplicate/job-9').length).toBeGreaterThan(0), { timeout: 3000 });
    expect(preview).toHaveClass('records-preview--scanning');

    api.answer('GET deduplicate/job-9', { status: 'complete', rows: [alpha, beta], num_duplicates_removed: 1 });
    await waitFor(() => expect(preview.querySelector('.data-table__row--removing')).not.toBeNull(), { timeout: 3000 });
    expect(preview).not.toHaveClass('records-preview--scanning');
    await screen.findByText('1 duplicate removed');
    expect(preview).not.toHaveClass('records-preview--scanning');
  });
});

describe('files dropped on the desktop window', () => {
  it('reads a .bib through the command and gives lines for refusals', async () => {
    const api = service([{ rows: rows(1), dropped_rows: [] }]);
    const desktop = installFakeDesktop({
      vault_list: () => ({ items: [], collections: [], links: [] }),
      read_dropped_citation_file: (args) => {
        const { path } = args as { path: string };
        if (path.endsWith('big.ris')) throw 'too_large:41943040';
        // The frame's other answer form: a list of byte values.
        return [...new TextEncoder().encode('@article{a, title={T}}')];
      },
    });
    renderSignedIn(<Host />, { provider: false });
    await flush();
    desktop.emit('folvendrix://drag-drop', { paths: ['/home/u/refs.bib', '/home/u/big.ris', 'C:\\x.exe'], position: { x: 1, y: 1 } });
    await screen.findByRole('button', { name: 'Remove refs.bib' });
    expect(screen.getByText('big.ris is 40 MB. The maximum is 30 MB. Try splitting your export into smaller batches.')).toBeInTheDocument();
    expect(screen.getByText('x.exe is not a supported format.')).toBeInTheDocument();
    expect(desktop.commands().filter((c) => c === 'read_dropped_citation_file')).toHaveLength(2);
    expect(api.calls('POST parse_documents')).toHaveLength(1);
  });

  it('ignores drops while locked', async () => {
    service([]);
    const desktop = installFakeDesktop({ read_dropped_citation_file: () => new ArrayBuffer(1) });
    let attempts = 0;
    renderSignedIn(<Host locked onLockedAttempt={() => (attempts += 1)} />, { provider: false });
    await flush();
    desktop.emit('folvendrix://drag-drop', { paths: ['/home/u/refs.bib'], position: { x: 1, y: 1 } });
    await flush();
    expect(desktop.commands()).not.toContain('read_dropped_citation_file');
    expect(attempts).toBe(0);
    drop([new File(['x'], 'a.ris')]);
    expect(attempts).toBe(1);
  });
});

describe("a rerun's saved papers", () => {
  it('counts a long locked list with thousands separators, as its neighbours are', async () => {
    service([]);
    const state: AbstractUploadState = { ...emptyUploadState, rows: rows(1200) };
    renderSignedIn(<AbstractUploadStep uploadState={state} onUploadChange={() => {}} locked lockedTotal={5000} />, { provider: false });
    expect(await screen.findByText('Showing 1,200 of 5,000')).toBeInTheDocument();
  });
});

describe('exporting the skipped records', () => {
  it.each([
    ['without patient data', false, null, 'skipped-records.csv'],
    ['with patient data, Cancel', true, 'Cancel', null],
    ['with patient data, Download', true, 'Download', `folvendrix-export-${new Date().toISOString().slice(0, 10)}.csv`],
  ] as const)('%s', async (_, phi, button, saved) => {
    service([{ rows: rows(1), num_rows_dropped: 1, dropped_rows: [{ position: 2, reason: 'missing_abstract', title: '=cmd' }] }]);
    const downloads: DownloadRequest[] = [];
    setDownloadHandler(async (request) => {
      downloads.push(request);
      return true;
    });
    renderSignedIn(<Host containsPhi={phi} />, { provider: false });
    drop([new File(['x'], 'refs.ris')]);
    fireEvent.click(await screen.findByRole('button', { name: /1 skipped · no title or abstract/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    if (button) fireEvent.click(await screen.findByRole('button', { name: button }));
    await flush();
    expect(downloads.map((d) => d.fileName)).toEqual(saved ? [saved] : []);
    if (saved) expect(await downloads[0]!.blob.text()).toContain(`"'=cmd"`);
  });
});
