import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import { renderSignedIn } from '../../../tests/render-signed-in';
import type { ExtractedValue, ExtractionPaper, Highlight } from './evidence';
import { EvidenceViewer, fieldNote, RENDER_FAILED, RETENTION_MESSAGE, UNMATCHED_CITATION } from './EvidenceViewer';

const pdf = vi.hoisted(() => ({ load: vi.fn() }));
vi.mock('../pdf', async (original) => ({ ...(await original<object>()), loadPdfWithBearer: pdf.load }));

const v = (over: Partial<ExtractedValue> = {}): ExtractedValue => ({ value: '5', quote: 'the quoted words', page: 2, source_type: 'text', quote_in_paper: true, ...over });
const paper = (over: Partial<ExtractionPaper> = {}, hl?: Highlight): ExtractionPaper => ({
  paper_id: 'a',
  document_id: 'd1',
  study_key: 'Smith 2020',
  pdf_available: true,
  fields: { f: v() },
  highlights: hl ? { f: hl } : {},
  ...over,
});

const noteText = (p: ExtractionPaper, hints?: Record<string, string>) => {
  const note = fieldNote(p, 'f', 2, null, hints);
  if (!note) return null;
  const { container } = render(<div>{note.content}</div>);
  return { info: note.info, text: container.textContent };
};

describe('the note above the page', () => {
  it.each([
    ['weak', paper({}, { page: 2, rects: [[1, 1, 2, 2]], weak: true }), 'Approximate location (dashed box). Only part of the quote matched. "the quoted words"'],
    ['page only', paper(), 'Opened page 2, where this passage was placed. Look for: "the quoted words"'],
    ['page only without quote', paper({ fields: { f: v({ quote: '', value: '5' }) } }), 'Opened page 2, where this passage was placed. No quote was recorded for this field.'],
    ['not reported', paper({ fields: { f: v({ quote: '', value: 'NR' }) } }), 'Not reported in this paper. There is no passage to highlight.'],
    ['no page', paper({ fields: { f: v({ page: null }) } }), 'No page was recorded for this field. "the quoted words"'],
    [
      'unverified',
      paper({ fields: { f: v({ quote_in_paper: false }) } }, { page: 2, rects: [[1, 1, 2, 2]] }),
      'Caution: the supporting quote was not found verbatim in this paper. "the quoted words"',
    ],
    ['located', paper({}, { page: 2, rects: [[1, 1, 2, 2]] }), 'Highlighted on page 2: "the quoted words"'],
  ])('%s', (_n, p, text) => {
    expect(noteText(p)).toEqual({ info: false, text });
  });

  it('leads with the hint and explains a calculated value as information', () => {
    const p = paper({ fields: { f: v({ source_type: 'derived', quote: 'Table 2' }) } });
    const note = noteText(p, { f: 'What it means.' })!;
    expect(note.info).toBe(true);
    expect(note.text).toMatch(/^f\. What it means\.May not be selectable as text/);
    expect(note.text).toContain('Source: “Table 2”');
  });
});

describe('EvidenceViewer', () => {
  const show = (papers: ExtractionPaper[], extra: Partial<Parameters<typeof EvidenceViewer>[0]> = {}) => {
    const fetchDocument = async () => ({ fields: papers[0]?.fields ?? {}, highlights: {} });
    return renderSignedIn(<EvidenceViewer papers={papers} paperId={null} fetchDocument={fetchDocument} pdfUrl={(p) => `/papers/${p.paper_id}.pdf`} {...extra} />, {
      provider: false,
    });
  };

  it.each([
    ['a PDF that fails to load', paper(), undefined, RENDER_FAILED],
    ['a PDF past its retention', paper({ pdf_available: false }), undefined, RETENTION_MESSAGE],
    ['a caller restriction', paper(), 'Only reviewers may open this.', 'Only reviewers may open this.'],
  ])('shows %s instead of the page', async (_n, p, restriction, message) => {
    pdf.load.mockReset();
    pdf.load.mockRejectedValue(new Error('401'));
    show([p], restriction === undefined ? {} : { pdfRestriction: restriction });
    expect((await screen.findByTestId('viewer-blocking')).textContent).toBe(message);
    expect(pdf.load).toHaveBeenCalledTimes(message === RENDER_FAILED ? 1 : 0);
  });

  it('flags a citation of a paper outside the set', async () => {
    pdf.load.mockReset();
    pdf.load.mockRejectedValue(new Error('401'));
    show([paper()], { cite: { paperId: 'elsewhere', field: 'f', status: '' } });
    expect((await screen.findByTestId('viewer-note')).textContent).toBe(UNMATCHED_CITATION);
  });

  it('labels the picker and the reference line', async () => {
    pdf.load.mockReset();
    pdf.load.mockRejectedValue(new Error('401'));
    show([paper({ reference: { authors: ['A', 'B', 'C', 'D'], year: 2020, journal: 'J Sleep', doi: '10.1/x y' } })]);
    expect(await screen.findByRole('link', { name: 'doi:10.1/x y' })).toHaveAttribute('href', 'https://doi.org/10.1/x%20y');
    expect(screen.getByText(/A, B, C et al\. \(2020\) · J Sleep/)).toBeInTheDocument();
    // The searchable picker copies its value into the box in an effect after the render.
    await waitFor(() => expect(screen.getAllByLabelText('Included paper')[0]).toHaveValue('Smith 2020'));
  });

  /** A PDF whose pages are `width` points wide at scale 1; drawing does nothing. */
  const fakePdf = (width: number) => ({
    numPages: 2,
    destroy: vi.fn(),
    getPage: async () => ({
      getViewport: ({ scale }: { scale: number }) => ({
        width: width * scale,
        height: 1.3 * width * scale,
        scale,
        convertToViewportPoint: (x: number, y: number) => [x * scale, y * scale],
      }),
      render: () => ({ promise: Promise.resolve(), cancel: () => {} }),
      getTextContent: async () => ({ items: [] }),
    }),
  });

  it('zooms in exact steps within 0.7 and 2.4, and fits the page again', async () => {
    pdf.load.mockReset();
    // No pane width in the test page: fitting takes 320 px, so a 320-point page fits at 1.0.
    pdf.load.mockResolvedValue(fakePdf(320));
    show([paper()]);
    const viewer = await screen.findByTestId('evidence-viewer');
    await waitFor(() => expect(screen.getByTestId('viewer-page').textContent).toBe('Page 1 / 2'));
    expect(viewer.dataset.scale).toBe('1');
    const press = async (name: string, times: number, scale: string) => {
      for (let i = 0; i < times; i += 1) fireEvent.click(screen.getByRole('button', { name }));
      await waitFor(() => expect(viewer.dataset.scale).toBe(scale));
    };
    await press('Zoom in', 4, '1.6');
    expect(viewer.dataset.fit).toBe('off');
    await press('Zoom in', 10, '2.4');
    await press('Fit page width', 1, '1');
    expect(viewer.dataset.fit).toBe('on');
    await press('Zoom out', 10, '0.7');
  });

  it('fits a 1,000 px page into a 600 px pane at 0.7, not smaller', async () => {
    pdf.load.mockReset();
    pdf.load.mockResolvedValue(fakePdf(1000));
    const width = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('xr-viewer__pane') ? 600 : 0;
    });
    try {
      show([paper()]);
      const viewer = await screen.findByTestId('evidence-viewer');
      await waitFor(() => expect(screen.getByTestId('viewer-page').textContent).toBe('Page 1 / 2'));
      expect(viewer.dataset.scale).toBe('0.7');
      expect(viewer.dataset.fit).toBe('on');
    } finally {
      width.mockRestore();
    }
  });

  it('keeps the note of a cited field when the PDF is past its retention', async () => {
    pdf.load.mockReset();
    show([paper({ pdf_available: false })], { cite: { paperId: 'a', field: 'f', status: '' } });
    expect((await screen.findByTestId('viewer-blocking')).textContent).toBe(RETENTION_MESSAGE);
    expect((await screen.findByTestId('viewer-note')).textContent).toContain('Look for: "the quoted words"');
    expect(pdf.load).not.toHaveBeenCalled();
  });
});
