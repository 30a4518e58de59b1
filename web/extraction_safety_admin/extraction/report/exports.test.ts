import { describe, expect, it, vi } from 'vitest';

import { apiUrl } from '../../../shell/kit/api/client';
import { runExport, type ExportCalls } from './exports';

function calls(over: Partial<ExportCalls> = {}) {
  const c = {
    confirm: vi.fn(async () => true),
    reportHtml: vi.fn(async () => ({ blob: new Blob(['<html>']), filename: null as string | null })),
    matrixCsv: vi.fn(async () => ({ blob: new Blob(['a,b']), filename: 'service-matrix.csv' as string | null })),
    reportPdf: vi.fn(async () => ({ download_url: apiUrl('files/r.pdf') as unknown })),
    fetchUrl: vi.fn(async () => new Blob(['%PDF'])),
    save: vi.fn(async () => {}),
    success: vi.fn(),
    failure: vi.fn(),
    now: () => new Date('2026-03-04T23:30:00Z'),
    ...over,
  };
  return c;
}

describe('runExport', () => {
  it('sends nothing and says nothing when the patient-data question is declined', async () => {
    const c = calls({ confirm: vi.fn(async () => false) });
    expect(await runExport('html', 'Trial', true, c)).toBe(false);
    expect(c.confirm).toHaveBeenCalledWith(true);
    for (const f of [c.reportHtml, c.reportPdf, c.matrixCsv, c.save, c.success, c.failure]) expect(f).not.toHaveBeenCalled();
  });

  it.each([
    ['html', false, 'My Review: 2026!', 'my-review-2026-report.html'],
    ['html', true, 'My Review', 'folvendrix-export-2026-03-04.html'],
    ['csv', false, 'x', 'service-matrix.csv'],
    ['csv', true, 'x', 'folvendrix-export-2026-03-04.csv'],
    ['pdf', false, '', 'results-report.pdf'],
    ['pdf', true, 'x', 'folvendrix-export-2026-03-04.pdf'],
  ] as const)('%s with patient data %s saves %j as %j', async (kind, phi, title, name) => {
    const c = calls();
    expect(await runExport(kind, title, phi, c)).toBe(true);
    expect(c.save).toHaveBeenCalledWith(expect.any(Blob), name);
    expect(c.success).toHaveBeenCalledOnce();
  });

  it.each(['https://evil.example/r.pdf', 'javascript:alert(1)', 'http://folvendrix.r2.cloudflarestorage.com/r.pdf', undefined])('never follows the report link %s', async (url) => {
    const c = calls({ reportPdf: vi.fn(async () => ({ download_url: url })) });
    expect(await runExport('pdf', 't', false, c)).toBe(false);
    expect(c.fetchUrl).not.toHaveBeenCalled();
    expect(c.failure).toHaveBeenCalledOnce();
    expect(c.save).not.toHaveBeenCalled();
  });

  it('follows a storage-host link', async () => {
    const c = calls({ reportPdf: vi.fn(async () => ({ download_url: 'https://folvendrix.r2.cloudflarestorage.com/r.pdf?sig=1' })) });
    expect(await runExport('pdf', 't', false, c)).toBe(true);
    expect(c.fetchUrl).toHaveBeenCalledWith('https://folvendrix.r2.cloudflarestorage.com/r.pdf?sig=1');
  });

  it('reports a failed download once', async () => {
    const c = calls({ reportHtml: vi.fn(async () => Promise.reject(new Error('boom'))) });
    expect(await runExport('html', 't', false, c)).toBe(false);
    expect(c.failure).toHaveBeenCalledOnce();
    expect(c.success).not.toHaveBeenCalled();
  });
});
