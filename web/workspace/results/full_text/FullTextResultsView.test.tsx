import { fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { bus } from '../../../shell/kit/events/event-dispatcher';
import { fakeService } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { PDF_DOWNLOAD_REFUSAL, PDFS_REMOVED_TEXT } from '../../projects/jobs';
import { NO_PLUGINS, WorkspacePluginsProvider, type StartDialogProps } from '../../plugins';
import { NO_EXTRACT_DIALOG } from './extract-dialog';
import { FullTextResultsView } from './FullTextResultsView';
import { RETENTION_TEXT, STORAGE_GONE, type FullTextDocument, type FullTextResults } from './full-text-model';

const KEY = 'GET jobs/ft/full_text_results/';

const doc = (i: number, fields: Partial<FullTextDocument> = {}): FullTextDocument => ({
  id: `d${i}`,
  original_filename: `Paper ${i}.pdf`,
  size_bytes: 1_572_864,
  screening_status: 'complete',
  decision: i < 12 ? 'include' : 'exclude',
  reasoning: `Reason ${i}`,
  pdf_available: !(i === 10 || i === 11),
  ...fields,
});

function results(fields: Partial<FullTextResults> = {}, jobFields: Record<string, unknown> = {}): FullTextResults {
  return {
    job: {
      id: 'ft',
      job_type: 'full_text_screening',
      status: 'complete',
      access: 'owner',
      run_version: 1,
      source_job_id: 'abs',
      full_text_screening_job: {
        review_title: 'My Review',
        research_question: 'Does it work?',
        included_count: 12,
        excluded_count: 28,
        total_pdfs: 40,
        pdfs_available: 38,
        raw_inclusion_criteria: 'Adults',
        raw_exclusion_criteria: '',
        run_history: [],
      },
      ...jobFields,
    },
    documents: Array.from({ length: 25 }, (_, i) => doc(i, i === 2 ? { screening_status: 'failed', decision: 'include', original_filename: '=cmd.pdf' } : {})),
    total: 40,
    error_count: 1,
    pdfs_available: 38,
    included_pdfs_available: 10,
    excluded_pdfs_available: 28,
    can_extract: true,
    ...fields,
  };
}

let service: ReturnType<typeof fakeService>;
const toasts: { title: string; message: string }[] = [];
const onToast = (n: unknown) => toasts.push(n as (typeof toasts)[number]);
beforeAll(() => {
  Element.prototype.scrollIntoView ??= vi.fn();
});
beforeEach(() => {
  toasts.length = 0;
  bus().on('notification', onToast);
  service = fakeService({
    'GET jobs/ft/stages': { stages: [] },
    'POST notifications/clear': {},
    'GET jobs/ft/retractions': { supported: true, living: false, items: [] },
    'GET comments/ft': { comments: [], total: 0, limit: 500, can_comment: true, last_read_at: null },
    'POST jobs/ft/export-events': {},
  });
});
afterEach(() => {
  bus().off('notification', onToast);
  vi.unstubAllGlobals();
});

async function show(record: FullTextResults) {
  service.answer(KEY, record);
  const view = renderSignedIn(<FullTextResultsView jobId="ft" onRerun={() => undefined} onScreenNewPdfs={() => undefined} onClose={() => undefined} />, { provider: false });
  await flush();
  return view;
}

const bar = () => within(document.querySelector('[data-full-text-export]') as HTMLElement);

describe('full-text results page', () => {
  it('reads a failed PDF as failed, sizes in MB, and the count of PDFs included for review', async () => {
    await show(results());
    const row = screen.getByText('=cmd.pdf').closest('tr')!;
    expect(within(row).getByText('failed')).toBeInTheDocument();
    expect(within(row).getByText('1.5 MB')).toBeInTheDocument();
    expect(screen.getByText('1 PDF could not be screened and was included automatically for review.')).toBeInTheDocument();
  });

  it('says the PDFs are gone and disables rerun with the removal reason', async () => {
    await show(results({ pdfs_available: 0, included_pdfs_available: 0, excluded_pdfs_available: 0 }, {}));
    expect(screen.getByText(STORAGE_GONE)).toBeInTheDocument();
    const rerun = screen.getByRole('button', { name: 'Rerun with criteria' });
    expect(rerun).toBeDisabled();
    fireEvent.mouseEnter(rerun.parentElement!);
    expect(await screen.findByText(PDFS_REMOVED_TEXT)).toBeInTheDocument();
    expect(bar().queryByRole('button', { name: 'Delete PDFs' })).toBeNull();
  });

  it('shows the orange notice and Align for a misaligned project', async () => {
    await show(results({}, { misaligned: true }));
    expect(screen.getByText('These PDFs may not match the current abstract includes. Align to upload PDFs that do.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Align' })).toBeEnabled();
  });

  it('keeps the ZIP format from a commenter and says why', async () => {
    await show(results({}, { access: 'commenter' }));
    expect(bar().getByText(PDF_DOWNLOAD_REFUSAL)).toBeInTheDocument();
    expect(bar().getByRole('radio', { name: 'Original PDFs (.zip)' })).toBeDisabled();
  });

  it('disables the included ZIP with the retention text and the selected ZIP when a pick is unstored', async () => {
    await show(results());
    fireEvent.click(bar().getByText('Original PDFs (.zip)'));
    expect(bar().getByRole('button', { name: /^Included \(12\)/ })).toBeDisabled();
    expect(bar().getByRole('button', { name: /^Excluded \(28\)/ })).toBeEnabled();
    const boxes = screen.getAllByRole('checkbox');
    for (const name of ['Paper 0.pdf', 'Paper 1.pdf', 'Paper 10.pdf']) {
      fireEvent.click(within(screen.getByText(name).closest('tr')!).getByRole('checkbox'));
    }
    expect(boxes.length).toBeGreaterThan(3);
    expect(bar().getByRole('button', { name: /^Selected \(3\)/ })).toBeDisabled();
    fireEvent.mouseEnter(bar().getByRole('button', { name: /^Selected \(3\)/ }).parentElement!);
    expect((await screen.findAllByText(RETENTION_TEXT)).length).toBeGreaterThan(0);
  });

  it('builds the selection CSV in the page with the file name guarded', async () => {
    const saved: { name: string; text: string }[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:x');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      saved.push({ name: this.download, text: '' });
    });
    const blobs: Blob[] = [];
    const realBlob = globalThis.Blob;
    vi.stubGlobal(
      'Blob',
      class extends realBlob {
        constructor(parts: BlobPart[], options?: BlobPropertyBag) {
          super(parts, options);
          blobs.push(this);
        }
      },
    );
    await show(results());
    fireEvent.click(within(screen.getByText('=cmd.pdf').closest('tr')!).getByRole('checkbox'));
    fireEvent.click(bar().getByRole('button', { name: /^Selected \(1\)/ }));
    await flush();
    expect(click).toHaveBeenCalled();
    expect(saved[0]!.name).toBe('my-review-selected-metadata.csv');
    const text = await blobs.at(-1)!.text();
    expect(text).toContain("'=cmd.pdf");
    expect(service.calls('POST jobs/ft/export-events')[0]!.body).toEqual({ format: 'csv', kind: 'full_text_results' });
    expect(service.calls('GET jobs/ft/full_text_export.csv')).toHaveLength(0);
  });

  it('deletes the PDFs, says some remain, and reloads', async () => {
    service.answer('DELETE jobs/ft/pdfs', { deleted: 36, failed: 2 });
    await show(results());
    fireEvent.click(bar().getByRole('button', { name: 'Delete PDFs' }));
    const dialog = await screen.findByRole('dialog', { name: "Delete this screening's PDFs?" });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete PDFs' }));
    await flush();
    expect(toasts.map((t) => [t.title, t.message])).toEqual([
      ['PDFs deleted', 'Deleted 36 PDFs.'],
      ['Some PDFs remain', '2 PDFs could not be deleted. Try again.'],
    ]);
    expect(service.calls(KEY)).toHaveLength(2);
  });

  it('opens the plugged extraction set-up, and without one says why it cannot start', async () => {
    const first = await show(results());
    const start = screen.getByRole('button', { name: 'Start extraction' });
    expect(start).toBeDisabled();
    fireEvent.mouseEnter(start.parentElement!);
    expect(await screen.findByText(NO_EXTRACT_DIALOG)).toBeInTheDocument();
    first.unmount();

    const opened = vi.fn();
    function Dialog({ opened: isOpen, jobId, onStarted }: StartDialogProps) {
      return isOpen ? <button onClick={() => onStarted(`ex-of-${jobId}`)}>Create extraction</button> : null;
    }
    service.answer(KEY, results({}, { access: 'commenter' }));
    const plugged = renderSignedIn(
      <WorkspacePluginsProvider plugins={{ ...NO_PLUGINS, extractDialog: Dialog }}>
        <FullTextResultsView jobId="ft" onOpenExtraction={opened} />
      </WorkspacePluginsProvider>,
      { provider: false },
    );
    await flush();
    expect(screen.getByRole('button', { name: 'Start extraction' })).toBeDisabled();
    plugged.unmount();

    service.answer(KEY, results());
    renderSignedIn(
      <WorkspacePluginsProvider plugins={{ ...NO_PLUGINS, extractDialog: Dialog }}>
        <FullTextResultsView jobId="ft" onOpenExtraction={opened} />
      </WorkspacePluginsProvider>,
      { provider: false },
    );
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Start extraction' }));
    fireEvent.click(screen.getByRole('button', { name: 'Create extraction' }));
    expect(opened).toHaveBeenCalledWith('ex-of-ft');
  });
});
