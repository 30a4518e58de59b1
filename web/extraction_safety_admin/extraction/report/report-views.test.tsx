import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { useState, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../../tests/fake-service';
import { renderSignedIn } from '../../../tests/render-signed-in';
import type { ExtractedValue } from '../records';
import { extraction, JOB } from '../test-state';
import type { ExtractionPaper } from '../../../shell/kit/evidence';
import { ExtractionMatrix } from './ExtractionMatrix';
import { ExtractionReport } from './ExtractionReport';
import { PaperFieldTable } from './PaperFieldTable';
import { ReportPane } from './ReportPane';
import type { ReportManifest, ReportState } from './report-model';

const v = (value: string, over: Partial<ExtractedValue> = {}): ExtractedValue => ({ value, quote: 'q', page: null, source_type: 'text', quote_in_paper: true, ...over });
const ui = (node: ReactNode) => render(<MantineProvider>{node}</MantineProvider>);

const papers: ExtractionPaper[] = [
  { paper_id: 'a', study_key: 'Smith 2020', fields: { n_total: v('120'), country: v('Spain', { quote_in_paper: false }) } },
  { paper_id: 'b', study_key: 'Lee 2019', fields: { n_total: v('80'), country: v('Chile') } },
  { paper_id: 'c', fields: { n_total: v('12.4', { source_type: 'figure' }), country: v('Peru', { page: 7 }), dose: v('NR', { quote: '' }) } },
];

const HTML =
  '<p>Smith <span class="cite" data-paper="a" data-field="country" data-status="">[1]</span> and Lee <span class="cite" data-paper="b" data-field="n_total" data-status="">[2]</span>' +
  ' generally <span class="cite" data-paper="b" data-field="" data-status="general">[3]</span><img src=x onerror="window.__bad=1"></p><table><colgroup><col></colgroup><tr><td>x</td></tr></table>';

describe('ReportPane', () => {
  it('marks unverified citations, counts them in the audit line and reports clicks', () => {
    const onCite = vi.fn();
    const { container } = ui(<ReportPane html={HTML} audit={{ spans: 3, ok: 2, general: 1 }} papers={papers} onCite={onCite} />);
    const cites = container.querySelectorAll<HTMLElement>('span.cite');
    expect(cites[0]!.classList.contains('cite-unverified-quote')).toBe(true);
    expect(cites[0]!.title).toBe('The quote supporting this value was not found verbatim in the paper.');
    expect(cites[1]!.classList.contains('cite-unverified-quote')).toBe(false);
    expect(cites[1]!.tabIndex).toBe(0);
    expect(screen.getByTestId('report-audit').textContent).toBe(
      '3 citations · 2 anchored to a value · 1 cite the paper generally · none flagged · 1 unverified quote · orange underline',
    );
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('colgroup')).toBeNull();
    expect(container.querySelector('.report-table-scroll > table')).not.toBeNull();

    fireEvent.click(cites[2]!);
    expect(onCite).toHaveBeenLastCalledWith('b', '', 'general');
    fireEvent.keyDown(cites[1]!, { key: 'Enter' });
    expect(onCite).toHaveBeenLastCalledWith('b', 'n_total', '');
    expect(cites[1]!.classList.contains('active')).toBe(true);
    expect(cites[2]!.classList.contains('active')).toBe(false);
  });

  it('searches values, picks a result and says when nothing matches', () => {
    const onCite = vi.fn();
    ui(<ReportPane html="" audit={null} papers={papers} onCite={onCite} />);
    expect(screen.getByText('No report yet.')).toBeInTheDocument();
    const box = screen.getByLabelText('Search the extracted evidence');
    fireEvent.change(box, { target: { value: 'c' } });
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.change(box, { target: { value: 'zzz' } });
    expect(screen.getByText('No extracted field matches.')).toBeInTheDocument();
    fireEvent.change(box, { target: { value: 'chile' } });
    fireEvent.click(screen.getByRole('option'));
    expect(onCite).toHaveBeenCalledWith('b', 'country', '');
    expect((box as HTMLInputElement).value).toBe('');
  });
});

describe('matrix and field table', () => {
  it('heads columns, keeps whole rows for a value match and sends cell clicks', () => {
    const onCell = vi.fn();
    const onFilter = vi.fn();
    const { rerender } = ui(<ExtractionMatrix papers={papers} filter="" onFilter={onFilter} onCell={onCell} />);
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Field', 'Smith 2020', 'Lee 2019', 'P3']);
    expect(screen.getByRole('button', { name: 'Show evidence for n total in c' }).textContent).toBe('≈ 12.4');
    rerender(
      <MantineProvider>
        <ExtractionMatrix papers={papers} filter="chile" onFilter={onFilter} onCell={onCell} />
      </MantineProvider>,
    );
    const rows = screen.getAllByRole('row');
    expect(rows).toHaveLength(2);
    expect(
      within(rows[1]!)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Spain', 'Chile', 'Peru']);
    fireEvent.click(screen.getByRole('button', { name: 'Show evidence for country in Lee 2019' }));
    expect(onCell).toHaveBeenCalledWith('b', 'country');
    fireEvent.change(screen.getByLabelText('Filter the extraction matrix'), { target: { value: 'x' } });
    expect(onFilter).toHaveBeenCalledWith('x');
  });

  it('offers Open on a page-only field and nothing on a not-reported one', () => {
    const onShow = vi.fn();
    ui(<PaperFieldTable paper={papers[2]} onShow={onShow} />);
    fireEvent.click(screen.getByRole('button', { name: 'Open p.7' }));
    expect(onShow).toHaveBeenCalledWith('country');
    const dose = screen.getByTitle('dose').closest('tr')!;
    expect(within(dose).getByText('—')).toBeInTheDocument();
    expect(within(dose).getByText('not reported')).toBeInTheDocument();
  });

  it('says when a paper has no extraction', () => {
    ui(<PaperFieldTable paper={{ paper_id: 'z', fields: {} }} onShow={() => {}} />);
    expect(screen.getByText('No extraction for this paper yet.')).toBeInTheDocument();
  });
});

describe('ExtractionReport', () => {
  const state = (over: Partial<ReportState> = {}): ReportState =>
    ({ ...extraction({ stage: 'complete' }), evidence_stats: { located: 0, attempted: 0, cite_spans: 5, cite_ok: 4, cite_general: 1, cite_flagged: 0 }, ...over }) as ReportState;
  const manifest = (over: Partial<ReportManifest> = {}): ReportManifest => ({ papers, report_html: HTML, title: 'My report', run_version: 2, ...over });

  it('shows flagged citations of the audit in warn tone, and falls back to the state without one', async () => {
    fakeService({ [`GET extraction/${JOB}/manifest`]: manifest({ audit: { spans: 12, ok: 9, general: 0, spans_flagged: 2, unknown_paper: 1 } }) });
    renderSignedIn(<ExtractionReport state={state()} onReload={() => {}} />, { provider: false });
    // The tile shows the state's figure until the manifest arrives.
    await waitFor(() => expect(screen.getByTestId('citations-flagged').textContent).toBe('3 of 12'));
    expect(screen.getByTestId('citations-flagged').closest('.stat-tile')?.className).toContain('stat-tile--warn');
    expect(screen.getByText(/3 citations are flagged for a look before you share the report\./)).toBeInTheDocument();
    expect(screen.getByText('Values traced to the PDF').parentElement?.textContent).toContain('—');
  });

  it('without an audit uses the state counts', async () => {
    fakeService({ [`GET extraction/${JOB}/manifest`]: manifest() });
    renderSignedIn(<ExtractionReport state={state()} onReload={() => {}} />, { provider: false });
    await screen.findByRole('heading', { name: 'My report' });
    expect(screen.getByTestId('citations-flagged').textContent).toBe('0 of 5');
    expect(screen.getByTestId('citations-flagged').closest('.stat-tile')?.className).toContain('stat-tile--good');
  });

  it('ignores an older manifest answer that arrives last', async () => {
    const answers: Array<(m: ReportManifest) => void> = [];
    fakeService({ [`GET extraction/${JOB}/manifest`]: () => new Promise<ReportManifest>((resolve) => answers.push(resolve)) });
    const first = state({ report: { run_version: 1, generated_at: '2026-01-01T00:00:00Z' } });
    const second = { ...first, report: { run_version: 2, generated_at: '2026-01-02T00:00:00Z' } };
    function Switcher() {
      const [current, setCurrent] = useState(first);
      return (
        <>
          <button type="button" onClick={() => setCurrent(second)}>
            newer run
          </button>
          <ExtractionReport state={current} onReload={() => {}} />
        </>
      );
    }
    renderSignedIn(<Switcher />, { provider: false });
    await waitFor(() => expect(answers).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: 'newer run' }));
    await waitFor(() => expect(answers).toHaveLength(2));
    answers[1]!(manifest({ title: 'Newer' }));
    await screen.findByRole('heading', { name: 'Newer' });
    answers[0]!(manifest({ title: 'Older' }));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByRole('heading', { name: 'Older' })).toBeNull();
  });

  it('draws its own stage strip: the full-text stage opens the source until the project lists its stages', async () => {
    fakeService({ [`GET extraction/${JOB}/manifest`]: manifest() });
    const onOpenSource = vi.fn();
    const withSource = state({ source: { job_id: 'src', review_title: 'Spindles', misaligned: true }, job: { ...state().job, status: 'complete' } });
    renderSignedIn(<ExtractionReport state={withSource} onReload={() => {}} onOpenSource={onOpenSource} />, { provider: false });
    const strip = await screen.findByRole('navigation', { name: 'Stages' });
    const stage = (key: string) => strip.querySelector<HTMLButtonElement>(`[data-stage="${key}"]`)!;
    expect(stage('extraction').getAttribute('aria-current')).toBe('page');
    // The hint counts the manifest's papers, once it is there.
    await waitFor(() => expect(stage('extraction').textContent).toContain('3 papers extracted'));
    expect(stage('full_text').dataset.marker).toBe('sync');
    expect(stage('abstracts').disabled).toBe(true);
    fireEvent.click(stage('full_text'));
    expect(onOpenSource).toHaveBeenCalledWith('src');
    expect(screen.getByText('The source screening was rerun, so these papers may not match its current includes.')).toBeInTheDocument();
  });

  it("takes the project's stage list when the page can move between stages", async () => {
    fakeService({
      [`GET extraction/${JOB}/manifest`]: manifest(),
      [`GET jobs/${JOB}/stages`]: { abstracts: { id: 'abs', status: 'complete' }, full_text: { id: 'ft', status: 'running' } },
    });
    const onOpenStage = vi.fn();
    renderSignedIn(<ExtractionReport state={state({ source: { job_id: 'ft', review_title: null, misaligned: false } })} onReload={() => {}} onOpenStage={onOpenStage} />, {
      provider: false,
    });
    const strip = await screen.findByRole('navigation', { name: 'Stages' });
    await waitFor(() => expect(strip.querySelector<HTMLElement>('[data-stage="full_text"]')!.dataset.marker).toBe('running'));
    fireEvent.click(strip.querySelector<HTMLButtonElement>('[data-stage="abstracts"]')!);
    expect(onOpenStage).toHaveBeenCalledWith('abstracts', 'abs');
  });

  it('keeps the matrix filter and the rows it keeps while the fold is closed and opened again', async () => {
    fakeService({ [`GET extraction/${JOB}/manifest`]: manifest() });
    const { container } = renderSignedIn(<ExtractionReport state={state()} onReload={() => {}} />, { provider: false });
    await screen.findByRole('heading', { name: 'My report' });
    const fold = screen.getByRole('button', { name: /Extraction matrix/ });
    const matrixRows = () => within(container.querySelector<HTMLElement>('.xr-matrix')!).getAllByRole('row');

    fireEvent.click(fold);
    fireEvent.change(screen.getByLabelText('Filter the extraction matrix'), { target: { value: 'chile' } });
    await waitFor(() => expect(matrixRows()).toHaveLength(2));
    fireEvent.click(fold);
    expect(container.querySelector('.xr-matrix')).toBeNull();
    fireEvent.click(fold);

    expect(screen.getByLabelText('Filter the extraction matrix')).toHaveValue('chile');
    expect(matrixRows()).toHaveLength(2);
  });

  it('ends with the run log, counting extracted and failed papers, without saved runs', async () => {
    fakeService({ [`GET extraction/${JOB}/manifest`]: manifest() });
    const docs = [{ status: 'complete' }, { status: 'complete' }, { status: 'failed' }].map((d, i) => ({ ...extraction().documents[0]!, id: `d${i}`, ...d }));
    const { container } = renderSignedIn(<ExtractionReport state={state({ documents: docs, job: { ...state().job, status: 'complete' } })} onReload={() => {}} />, {
      provider: false,
    });
    await screen.findByRole('heading', { name: 'My report' });
    const log = container.querySelector<HTMLElement>('[data-run-log-tab]')!;
    expect(log).not.toBeNull();
    await waitFor(() => expect(log.textContent).toMatch(/2 extracted · 1 failed/));
    expect(log.textContent).not.toMatch(/included|excluded/);
    expect(container.querySelector('.xr > :last-child')?.contains(log)).toBe(true);
  });
});
