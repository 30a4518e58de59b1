import { describe, expect, it, vi } from 'vitest';

import { ApiError } from '../../../shell/kit/api/client';
import type { PdfBundle } from '../results-calls';
import { dateTimeText, exportDisabled, startedLine, waitForPdfZip, zipFailureText, ZIP_NOT_CREATED, type SavedRun } from './prior-runs-model';

const bundle = (status: string, extra: Partial<PdfBundle> = {}): PdfBundle => ({ artifact_id: 'a1', status, ...extra });

function calls(statuses: PdfBundle[]) {
  const wait = vi.fn(async () => undefined);
  const poll = vi.fn(async () => statuses.shift() ?? bundle('building'));
  return { start: vi.fn(async () => bundle('queued')), poll, wait };
}

describe('PDF ZIP wait', () => {
  it('answers the address once the ZIP is ready', async () => {
    const c = calls([bundle('building'), bundle('ready', { download_url: 'https://files.example/z.zip', filename: 'included.zip' })]);
    await expect(waitForPdfZip(c, { decision: 'include' })).resolves.toEqual({ url: 'https://files.example/z.zip', filename: 'included.zip' });
    expect(c.start).toHaveBeenCalledWith({ decision: 'include' });
    expect(c.wait).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['expired with its message', [bundle('expired', { error_message: 'The stored PDFs have expired.' })], 'The stored PDFs have expired.', 1],
    ['failed without a message', [bundle('failed')], ZIP_NOT_CREATED, 1],
    ['ready without an address', [bundle('ready')], ZIP_NOT_CREATED, 1],
    ['still building after 120 polls', [], ZIP_NOT_CREATED, 120],
  ])('fails when %s', async (_name, statuses, message, polls) => {
    const c = calls([...statuses]);
    const error = await waitForPdfZip(c, {}).catch((e: unknown) => e);
    expect(zipFailureText(error)).toBe(message);
    expect(c.poll).toHaveBeenCalledTimes(polls);
  });

  it('reads the service message, else the fallback', () => {
    expect(zipFailureText(new ApiError(403, 'Only the owner and editors can download the original PDFs.'))).toBe('Only the owner and editors can download the original PDFs.');
    expect(zipFailureText(new TypeError('x'))).toBe("Couldn't build the PDF ZIP.");
  });
});

describe('run details', () => {
  const run: SavedRun = { run_version: 2, included_count: 4, excluded_count: 0, run_by_name: 'Tess', pipeline_version: '2026.10' };

  it.each([
    ['all, with records', 'all', { busy: false, error: false, unfilteredTotal: 4 }, false],
    ['excluded when the run excluded nothing', 'exclude', { busy: false, error: false, unfilteredTotal: 4 }, true],
    ['any before the count is known', 'all', { busy: false, error: false, unfilteredTotal: null }, true],
    ['any for a run without stored decisions', 'include', { busy: false, error: false, unfilteredTotal: 0 }, true],
    ['any while an export runs', 'include', { busy: true, error: false, unfilteredTotal: 4 }, true],
    ['any while the table shows an error', 'include', { busy: false, error: true, unfilteredTotal: 4 }, true],
  ] as const)('disables the export of %s: %s', (_name, bucket, state, disabled) => {
    expect(exportDisabled(bucket, run, state)).toBe(disabled);
  });

  it('writes who ran it and the pipeline version', () => {
    expect(startedLine(run)).toBe('Started by Tess · Folvendrix v2026.10');
    expect(startedLine({ run_version: 1 })).toBeNull();
  });

  it.each([
    [new Date(2026, 2, 5, 14, 5).toISOString(), /^Mar 5, 2026, 2:05\sPM$/],
    ['not a date', /^$/],
    [null, /^$/],
  ])('writes the date-time %s with the month named', (value, text) => expect(dateTimeText(value, 'en-US')).toMatch(text));
});
