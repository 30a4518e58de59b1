import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeService, reply } from '../../../tests/fake-service';
import { LOAD_FAULTS } from '../../../tests/load-faults';
import { renderSignedIn } from '../../../tests/render-signed-in';
import type { PaperRecord } from '../monitor-wording';
import { asPdf, openPdf, type OpenPdfDeps } from './open-pdf';
import { paperLinks } from './paper-links';
import { groupPassages } from './PvPaperText';
import { PvPaperRow } from './PvPaperRow';

afterEach(() => vi.unstubAllGlobals());

const paper = (fields: Partial<PaperRecord>): PaperRecord => ({
  item_id: 'p1',
  article_id: 'a1',
  title: 'Hepatitis after a first dose',
  outcome: 'no_adverse_event',
  ...fields,
});

describe('paper links', () => {
  it.each<[PaperRecord['links'], string[]]>([
    [{ pubmed: 'https://pubmed.example/1/', pmc: 'http://pmc.example/PMC2', doi: 'https://doi.example/10.1/x' }, ['PubMed', 'PMC', 'DOI']],
    [{ pubmed: 'javascript:alert(1)', doi: 'data:text/html,hi', pmc: '/relative' }, []],
    [{ doi: ' https://doi.example/10.1/x ' }, ['DOI']],
    [null, []],
  ])('%j gives %j', (links, labels) => {
    expect(paperLinks({ links }).map((link) => link.label)).toEqual(labels);
  });
});

describe('passage sections', () => {
  it('starts a section at each change of section name, in the given order', () => {
    const sections = groupPassages([
      { id: 'p1', section: 'Case', text: 'a' },
      { id: 'p2', section: 'Case', text: 'b' },
      { id: 'p3', section: null, text: 'c' },
      { id: 'p4', section: 'Case', text: 'd' },
    ]);
    expect(sections.map((s) => [s.name, s.passages.map((p) => p.id)])).toEqual([
      ['Case', ['p1', 'p2']],
      ['', ['p3']],
      ['Case', ['p4']],
    ]);
  });
});

describe('a paper row', () => {
  it.each<[string, Partial<PaperRecord>, boolean, boolean]>([
    ['abstract only', { outcome: 'needs_pdf', read: { kind: 'abstract' } }, false, true],
    ['no full text', { outcome: 'no_full_text', read: null }, false, true],
    ['a PMC full text', { read: { kind: 'pmc_xml' } }, true, false],
    ['a PDF without an article', { article_id: null, read: { kind: 'pdf', pages: 3 } }, false, false],
  ])('%s', (_name, fields, showsText, offersUpload) => {
    const onUpload = vi.fn();
    renderSignedIn(<PvPaperRow paper={paper(fields)} onUpload={onUpload} />, { provider: false });
    fireEvent.click(screen.getByRole('button', { name: /Hepatitis/ }));
    expect(screen.getByText('Why')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Show the text we read' }) !== null).toBe(showsText);
    expect(screen.queryByRole('button', { name: 'Upload PDF' }) !== null).toBe(offersUpload);
    if (offersUpload) {
      fireEvent.click(screen.getByRole('button', { name: 'Upload PDF' }));
      expect(onUpload).toHaveBeenCalledWith(expect.objectContaining({ item_id: 'p1' }));
    }
  });

  it('folds on its line but not through its links', () => {
    renderSignedIn(<PvPaperRow paper={paper({ links: { pubmed: 'https://pubmed.example/1/' } })} />, { provider: false });
    const title = screen.getByRole('button', { name: /Hepatitis/ });
    fireEvent.click(screen.getByRole('link', { name: 'PubMed' }));
    expect(title).toHaveAttribute('aria-expanded', 'false');
    fireEvent.click(screen.getByText('No adverse event'));
    expect(title).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('link', { name: 'PubMed' })).toHaveAttribute('rel', 'noopener noreferrer');
  });

  it('shows a PMC text by section without "Open the PDF", and reloads on reopening', async () => {
    const api = fakeService({
      'GET pv/articles/a1/passages': [
        { id: 'p1', section: 'Case report', text: 'A 45-year-old woman\nwas admitted.' },
        { id: 'p2', section: 'Discussion', text: 'Liver enzymes rose.' },
      ],
    });
    renderSignedIn(<PvPaperRow paper={paper({ read: { kind: 'pmc_xml' } })} />, { provider: false });
    fireEvent.click(screen.getByRole('button', { name: /Hepatitis/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Show the text we read' }));
    const drawer = await screen.findByRole('dialog');
    expect(await within(drawer).findByText('Case report')).toBeInTheDocument();
    expect(within(drawer).getByText('Liver enzymes rose.')).toBeInTheDocument();
    expect(within(drawer).queryByRole('button', { name: 'Open the PDF' })).toBeNull();
    fireEvent.keyDown(drawer, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'Show the text we read' }));
    await waitFor(() => expect(api.calls('GET pv/articles/a1/passages')).toHaveLength(2));
  });

  it.each<[unknown, string]>([
    [[], 'No text to show.'],
    [reply(500, { detail: 'The text store is down.' }), 'The text store is down.'],
  ])('a drawer answered %j says %j', async (answer, text) => {
    fakeService({ 'GET pv/articles/a1/passages': answer });
    renderSignedIn(<PvPaperRow paper={paper({ read: { kind: 'pdf', pages: 2 } })} />, { provider: false });
    fireEvent.click(screen.getByRole('button', { name: /Hepatitis/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Show the text we read' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Open the PDF' })).toBeInTheDocument();
  });
});

describe('a text that could not be loaded', () => {
  it.each(LOAD_FAULTS)('after %s the drawer says so, and "Try again" asks for the passages alone', async (_, fault) => {
    const key = 'GET pv/articles/a1/passages';
    const api = fakeService({ [key]: fault });
    renderSignedIn(<PvPaperRow paper={paper({ read: { kind: 'pmc_xml' } })} />, { provider: false });
    fireEvent.click(screen.getByRole('button', { name: /Hepatitis/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Show the text we read' }));
    const drawer = await screen.findByRole('dialog');
    const notice = await within(drawer).findByRole('alert');
    expect(notice).toHaveTextContent('We could not load the text.');
    expect(within(drawer).queryByText('No text to show.')).toBeNull();
    api.answer(key, [{ id: 'p1', section: 'Case report', text: 'Liver enzymes rose.' }]);
    const since = api.sent.length;
    fireEvent.click(within(notice).getByRole('button', { name: 'Try again' }));
    expect(await within(drawer).findByText('Liver enzymes rose.')).toBeInTheDocument();
    expect(within(drawer).queryByRole('alert')).toBeNull();
    expect(api.sent.slice(since).map((r) => `${r.method} ${r.endpoint}`)).toEqual([key]);
  });
});

describe('opening a PDF', () => {
  const html = new Blob(['<script>alert(1)</script>'], { type: 'text/html' });
  const deps = (fields: Partial<OpenPdfDeps>): OpenPdfDeps & { save: ReturnType<typeof vi.fn>; objectUrl: ReturnType<typeof vi.fn> } =>
    ({
      desktop: () => false,
      openTab: () => null,
      save: vi.fn(async () => undefined),
      objectUrl: vi.fn(() => 'blob:pdf'),
      ...fields,
    }) as never;

  it('types the bytes as a PDF whatever the answer claimed', () => {
    expect(asPdf(html).type).toBe('application/pdf');
  });

  it('sends the waiting tab to an address of PDF-typed bytes', async () => {
    const tab = { opener: {}, location: { href: '' }, close: vi.fn() };
    const d = deps({ openTab: () => tab as never });
    await openPdf(async () => html, 'paper.pdf', d);
    expect(tab.location.href).toBe('blob:pdf');
    expect(tab.opener).toBeNull();
    expect((d.objectUrl.mock.calls[0]![0] as Blob).type).toBe('application/pdf');
    expect(d.save).not.toHaveBeenCalled();
  });

  it.each<[string, boolean, boolean]>([
    ['with new tabs blocked', false, false],
    ['in the desktop program', true, true],
  ])('%s saves paper.pdf', async (_name, desktop, openIt) => {
    const openTab = vi.fn(() => null);
    const d = deps({ desktop: () => desktop, openTab });
    await openPdf(async () => html, 'paper.pdf', d);
    const [blob, name, open] = d.save.mock.calls[0]!;
    expect([(blob as Blob).type, name, open]).toEqual(['application/pdf', 'paper.pdf', openIt]);
    expect(openTab).toHaveBeenCalledTimes(desktop ? 0 : 1);
  });

  it('closes the waiting tab when the download fails', async () => {
    const tab = { opener: {}, location: { href: '' }, close: vi.fn() };
    await expect(openPdf(async () => Promise.reject(new Error('gone')), 'paper.pdf', deps({ openTab: () => tab as never }))).rejects.toThrow('gone');
    expect(tab.close).toHaveBeenCalled();
  });
});
