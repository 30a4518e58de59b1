import { screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop } from '../../tests/fake-desktop';
import { collection, snapshot } from '../test-items';
import { CitationDialog } from './CitationDialog';
import { fakePage, renderOnPage } from './test-page';

afterEach(uninstallFakeDesktop);

const SUMMARY = { added: 2, duplicates: 0, linked: 0, errors: [] };

function csv(titles: string[]): string {
  return `title,author,year,abstract\n${titles.map((t, i) => `${t},Author ${i},${2000 + i},${i % 2 ? 'Has one' : ''}`).join('\n')}\n`;
}

function titles(count: number, prefix = 'Paper'): string[] {
  return Array.from({ length: count }, (_, i) => `${prefix} ${i + 1}`);
}

function fileInput(): HTMLInputElement {
  const input = document.querySelector<HTMLInputElement>('input[type="file"]');
  if (!input) throw new Error('no file input');
  return input;
}

function setUp(mode: 'citations' | 'manual', pageFields: Parameters<typeof fakePage>[0] = {}) {
  const desktop: FakeDesktop = installFakeDesktop({ vault_save_references: () => SUMMARY });
  const onClose = vi.fn();
  const page = fakePage({
    snapshot: snapshot({ collections: [collection({ id: 'c1', name: 'Sleep' }), collection({ id: 'c2', name: 'Trials' })] }),
    ...pageFields,
  });
  const view = renderOnPage(<CitationDialog mode={mode} opened onClose={onClose} />, page);
  const saved = () => desktop.calls.filter((call) => call.command === 'vault_save_references').map((call) => call.args);
  return { ...view, desktop, onClose, saved };
}

describe('citation file', () => {
  it('previews the first 30 of 40 references and imports all 40, recognising repeats', async () => {
    const { user, saved, page, onClose } = setUp('citations');

    await user.upload(fileInput(), new File([csv(titles(40))], 'export.csv', { type: 'text/csv' }));

    expect(await screen.findByText('40 references from export.csv')).toBeInTheDocument();
    const list = screen.getByRole('list', { name: 'References to import' });
    expect(within(list).getAllByRole('listitem')).toHaveLength(30);
    expect(within(list).getByText('Paper 30')).toBeInTheDocument();
    expect(within(list).queryByText('Paper 31')).not.toBeInTheDocument();
    expect(within(list).getByText('Author 0 · 2000 · No abstract')).toBeInTheDocument();
    expect(within(list).getByText('Author 1 · 2001')).toBeInTheDocument();
    expect(screen.getByText('Showing the first 30. All 40 will be imported.')).toBeInTheDocument();
    expect(screen.getByText('Exact repeats are skipped.')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Import 40 references' }));

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    const [args] = saved() as Array<{ references: Array<{ title: string }>; collectionIds: string[]; deduplicate: boolean }>;
    expect(args?.references.map((r) => r.title)).toEqual(titles(40));
    expect(args).toMatchObject({ collectionIds: [], deduplicate: true });
    expect(page.showSummary).toHaveBeenCalledWith(SUMMARY);
  });

  it('shows the skipped count of a file where 2 of 12 records lack a title, and imports 10', async () => {
    const { user, saved } = setUp('citations');
    const entries = titles(12).map((t, i) => (i === 2 || i === 9 ? `@article{k${i}, year = {2001}}` : `@article{k${i}, title = {${t}}}`));

    await user.upload(fileInput(), new File([entries.join('\n')], 'refs.bib'));

    expect(await screen.findByText('10 references from refs.bib')).toBeInTheDocument();
    expect(screen.getByText('2 entries have no title and will be skipped.')).toBeInTheDocument();
    expect(screen.queryByText(/Showing the first/)).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Import 10 references' }));
    await waitFor(() => expect(saved()).toHaveLength(1));
    expect((saved()[0] as { references: unknown[] }).references).toHaveLength(10);
  });

  it('replaces the first file by a second one', async () => {
    const { user, saved } = setUp('citations');

    await user.upload(fileInput(), new File([csv(titles(3, 'First'))], 'a.csv'));
    expect(await screen.findByText('3 references from a.csv')).toBeInTheDocument();
    await user.upload(fileInput(), new File([csv(['Second 1'])], 'b.csv'));

    expect(await screen.findByText('1 references from b.csv')).toBeInTheDocument();
    expect(screen.queryByText('First 1')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Import 1 reference' }));
    await waitFor(() => expect(saved()).toHaveLength(1));
    expect((saved()[0] as { references: Array<{ title: string }> }).references.map((r) => r.title)).toEqual(['Second 1']);
  });

  it.each([
    [
      'a file over 10 MB, refused before it is read',
      () => {
        const big = new File(['title\nA\n'], 'big.csv');
        Object.defineProperty(big, 'size', { value: 10_485_761 });
        return big;
      },
      'Error: Choose a citation file of 10 MB or less.',
    ],
    ['a format the parser does not know', () => new File(['x'], 'refs.txt'), 'Error: Choose a RIS, BibTeX (.bib), NBIB, CSV or CSL-JSON (.json) file.'],
    ['JSON that does not parse', () => new File(['[{'], 'refs.json'), /^SyntaxError: /],
  ])('shows %s as the error in its text form and offers nothing to import', async (_, file, message) => {
    const { user } = setUp('citations');
    await user.upload(fileInput(), new File([csv(['Earlier'])], 'ok.csv'));
    expect(await screen.findByText('1 references from ok.csv')).toBeInTheDocument();

    await user.upload(fileInput(), file());

    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.queryByText('Earlier')).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Import 0 references' })).toBeDisabled();
  });

  it('keeps the dialog open and shows the command message unchanged when saving fails', async () => {
    const { user, desktop, onClose, page } = setUp('citations');
    desktop.handlers.vault_save_references = () => {
      throw 'A selected collection no longer exists';
    };
    await user.upload(fileInput(), new File([csv(['One'])], 'a.csv'));
    await user.click(await screen.findByRole('button', { name: 'Import 1 reference' }));

    expect(await screen.findByText('A selected collection no longer exists')).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
    expect(page.showSummary).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Import 1 reference' })).toBeEnabled();
  });
});

describe('reference typed by hand', () => {
  it('cannot be saved with a title of spaces, and is saved alone and never merged', async () => {
    const { user, saved, onClose } = setUp('manual');
    const save = screen.getByRole('button', { name: 'Save reference' });
    expect(save).toBeDisabled();

    await user.type(screen.getByRole('textbox', { name: /^Title/ }), '   ');
    expect(save).toBeDisabled();
    await user.type(screen.getByRole('textbox', { name: /^Title/ }), 'Typed paper');
    await user.type(screen.getByRole('textbox', { name: 'DOI' }), '10.1/t');
    expect(save).toBeEnabled();
    await user.click(save);

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(saved()).toEqual([
      {
        references: [{ title: '   Typed paper', authors: '', year: '', doi: '10.1/t', abstract_text: '', journal: '', url: '', citation_json: '' }],
        collectionIds: [],
        deduplicate: false,
      },
    ]);
  });
});

describe.each(['citations', 'manual'] as const)('%s mode', (mode) => {
  it("starts with the page's selected collection chosen and saves into the chosen ones", async () => {
    const { user, saved } = setUp(mode, { selectedCollection: 'c2' });

    const picker = screen.getByText('Add to collections').closest('.mantine-MultiSelect-root');
    expect(picker).toHaveTextContent('Trials');
    expect(picker).not.toHaveTextContent('Sleep');
    if (mode === 'manual') {
      await user.type(screen.getByRole('textbox', { name: /^Title/ }), 'Typed');
      await user.click(screen.getByRole('button', { name: 'Save reference' }));
    } else {
      await user.upload(fileInput(), new File([csv(['One'])], 'a.csv'));
      await user.click(await screen.findByRole('button', { name: 'Import 1 reference' }));
    }

    await waitFor(() => expect(saved()).toHaveLength(1));
    expect(saved()[0]).toMatchObject({ collectionIds: ['c2'], deduplicate: mode === 'citations' });
  });
});
