import { describe, expect, it } from 'vitest';

import { EXTRACTION_ACCESS_REFUSAL, EXTRACTION_NO_INCLUDED, EXTRACTION_PDFS_GONE, PDFS_REMOVED_TEXT } from '../../projects/jobs';
import {
  decisionText,
  errorCountLine,
  EXTRACTION_NOT_ALLOWED,
  NO_FILE_LINKS,
  RETENTION_TEXT,
  SELECT_FIRST,
  sizeText,
  startExtractionReason,
  storageText,
  STORAGE_GONE,
  TICKS_CURRENT_ONLY,
  zipBody,
  zipReason,
  zipTooltip,
  csvDisabled,
  type BarState,
  type FullTextResults,
} from './full-text-model';

function results(fields: Partial<FullTextResults> = {}, stage: Record<string, unknown> = {}, jobFields: Record<string, unknown> = {}): FullTextResults {
  return {
    job: {
      id: 'ft-1',
      job_type: 'full_text_screening',
      status: 'complete',
      access: 'owner',
      full_text_screening_job: { review_title: 'R', included_count: 12, excluded_count: 28, total_pdfs: 40, pdfs_available: 40, ...stage },
      ...jobFields,
    },
    documents: [],
    total: 40,
    pdfs_available: 40,
    included_pdfs_available: 12,
    can_extract: true,
    ...fields,
  };
}

describe('full-text page texts', () => {
  it.each([
    ['a commenter', results({}, {}, { access: 'commenter' }), EXTRACTION_ACCESS_REFUSAL],
    ['nothing included', results({}, { included_count: 0 }), EXTRACTION_NO_INCLUDED],
    ['the stage has no stored PDFs', results({}, { pdfs_available: 0 }), EXTRACTION_PDFS_GONE],
    ['refused with all PDFs gone', results({ can_extract: false, pdfs_available: 0, included_pdfs_available: 0 }), PDFS_REMOVED_TEXT],
    ['refused with no included PDF stored', results({ can_extract: false, included_pdfs_available: 0 }), EXTRACTION_NO_INCLUDED],
    ['refused with included PDFs stored', results({ can_extract: false }), EXTRACTION_NOT_ALLOWED],
    ['allowed', results(), null],
  ])('start extraction: %s', (_name, record, reason) => {
    expect(startExtractionReason(record)).toBe(reason);
  });

  it.each([
    [1, '1 PDF could not be screened and was included automatically for review.'],
    [3, '3 PDFs could not be screened and were included automatically for review.'],
    [0, null],
  ])('error count %i', (count, line) => expect(errorCountLine(count)).toBe(line));

  it('reads cells and storage', () => {
    expect(decisionText({ id: '1', screening_status: 'failed', decision: 'include' })).toBe('failed');
    expect(decisionText({ id: '1', screening_status: 'complete', decision: null })).toBe('complete');
    expect(decisionText({ id: '1' })).toBe('pending');
    expect(sizeText(1_572_864)).toBe('1.5 MB');
    expect(sizeText(null)).toBe('—');
    expect(storageText(results({ pdfs_available: 0 }))).toBe(STORAGE_GONE);
  });
});

describe('export bar', () => {
  const state = (fields: Partial<BarState> = {}): BarState => ({
    totals: { all: 40, included: 12, excluded: 28 },
    available: { all: 38, included: 10, excluded: 28 },
    selectedCount: 0,
    wholeReviewSelected: false,
    selectedDocuments: [],
    pinned: null,
    run: 'current',
    ...fields,
  });
  const picked = [
    { id: 'a', pdf_available: true },
    { id: 'b', pdf_available: false },
    { id: 'c', pdf_available: true },
  ];
  const pinned = { run_version: 1, totals: { all: 30, included: 8, excluded: 22 }, hasDocumentLinks: false };

  it.each([
    ['included with 10 of 12 stored', state(), 'include', RETENTION_TEXT],
    ['excluded all stored', state(), 'exclude', null],
    ['an empty bucket', state({ totals: { all: 40, included: 0, excluded: 40 } }), 'include', 'No included PDFs to download.'],
    ['nothing selected', state(), 'selected', SELECT_FIRST],
    ['three picked, one unstored', state({ selectedCount: 3, selectedDocuments: picked }), 'selected', RETENTION_TEXT],
    ['whole review with PDFs missing', state({ selectedCount: 40, wholeReviewSelected: true }), 'selected', RETENTION_TEXT],
    ['ticks on the pinned run', state({ pinned, run: 'pinned', selectedCount: 2 }), 'selected', TICKS_CURRENT_ONLY],
    ['a pinned run without file links', state({ pinned, run: 'pinned' }), 'all', NO_FILE_LINKS],
    ['a pinned run with file links', state({ pinned: { ...pinned, hasDocumentLinks: true }, run: 'pinned' }), 'all', null],
  ] as const)('ZIP reason: %s', (_name, s, bucket, reason) => {
    expect(zipReason(s, bucket)).toBe(reason);
  });

  it('builds the ZIP selection for each case', () => {
    expect(zipBody(state(), 'include', [])).toEqual({ decision: 'include' });
    expect(zipBody(state({ wholeReviewSelected: true, selectedCount: 39 }), 'selected', ['x'])).toEqual({ decision: 'all', exclude_ids: ['x'] });
    expect(zipBody(state({ selectedCount: 3, selectedDocuments: picked }), 'selected', [])).toEqual({ document_ids: ['a', 'b', 'c'] });
    expect(zipBody(state({ pinned, run: 'pinned' }), 'exclude', [])).toEqual({ decision: 'exclude', run_version: 1 });
  });

  it('counts from the chosen run and explains usable buttons', () => {
    expect(zipTooltip(state(), 'exclude')).toBe('Download excluded (28) as a ZIP.');
    expect(zipTooltip(state({ pinned: { ...pinned, hasDocumentLinks: true }, run: 'pinned' }), 'all')).toBe('Download all (30) as a ZIP.');
    expect(csvDisabled(state({ pinned, run: 'pinned', selectedCount: 3 }), 'selected')).toBe(true);
    expect(csvDisabled(state({ selectedCount: 3 }), 'selected')).toBe(false);
  });
});
