import { describe, expect, it } from 'vitest';

import type { ExtractedValue } from '../records';
import type { ExtractionPaper } from '../../../shell/kit/evidence';
import {
  auditLine,
  cellText,
  evidenceRows,
  flaggedTone,
  matrixFields,
  paperHeading,
  percentText,
  reportStages,
  reportStats,
  runLogCounts,
  searchEvidence,
  unverifiedCiteCount,
  unverifiedPairs,
  type ReportState,
} from './report-model';

const v = (value: string, over: Partial<ExtractedValue> = {}): ExtractedValue => ({ value, quote: '', page: null, source_type: 'text', quote_in_paper: true, ...over });

const papers: ExtractionPaper[] = [
  { paper_id: 'a', study_key: 'Smith 2020', fields: { n_total: v('120'), country: v('Spain') }, quote_stats: { quote_ok: 3, quote_missing: 1 } },
  { paper_id: 'b', study_key: 'Lee 2019', fields: { country: v('Chile', { quote_in_paper: false }), dose: v('5 mg') }, quote_stats: { quote_ok: 1 } },
  { paper_id: 'c', fields: { n_total: v('80') } },
];

const state = (over: Partial<ReportState> = {}): ReportState =>
  ({
    documents: [{ status: 'complete' }, { status: 'failed' }],
    evidence_stats: { located: 3, attempted: 4, cite_spans: 9, cite_ok: 7, cite_general: 1, cite_flagged: 2 },
    ...over,
  }) as unknown as ReportState;

describe('report statistics', () => {
  it('uses the audit when present, summing flagged and unknown papers', () => {
    const s = reportStats(state(), { papers, audit: { spans: 12, ok: 8, general: 1, spans_flagged: 2, unknown_paper: 1 } });
    expect(s).toMatchObject({ papers: 3, quoteOk: 4, quoteTotal: 5, failed: 1, citations: { total: 12, anchored: 8, general: 1, flagged: 3 } });
    expect(flaggedTone(s.citations)).toBe('warn');
  });

  it('falls back to the state counts without an audit', () => {
    const s = reportStats(state(), { papers: [] });
    expect(s.citations).toEqual({ total: 9, anchored: 7, general: 1, flagged: 2 });
  });

  it.each([
    [3, 4, '75%'],
    [0, 0, '—'],
    [2, 3, '67%'],
  ])('percent %i of %i', (part, whole, expected) => {
    expect(percentText(part, whole)).toBe(expected);
  });

  it.each([
    [{ total: 0, anchored: 0, general: 0, flagged: 0 }, 'neutral'],
    [{ total: 5, anchored: 5, general: 0, flagged: 0 }, 'good'],
  ] as const)('tone %#', (c, tone) => {
    expect(flaggedTone(c)).toBe(tone);
  });
});

describe('audit line', () => {
  it.each([
    [{ spans: 12, ok: 9, general: 0 }, 0, '12 citations · 9 anchored to a value · none flagged'],
    [
      { spans: 12, ok: 8, general: 1, spans_flagged: 2, unknown_paper: 1 },
      1,
      '12 citations · 8 anchored to a value · 1 cite the paper generally · 3 flagged · dotted underline · 1 unverified quote · orange underline',
    ],
    [{ ok: 3 }, 0, null],
    [null, 0, null],
  ])('%#', (audit, unverified, expected) => {
    expect(auditLine(audit, unverified)).toBe(expected);
  });

  it('counts citations of unverified pairs in the report', () => {
    const pairs = unverifiedPairs(papers);
    const html =
      '<p><span class="cite" data-paper="b" data-field="country">1</span><span class="cite" data-paper="a" data-field="country">2</span><span class="cite" data-paper="b" data-field="country">3</span></p>';
    expect(unverifiedCiteCount(html, pairs)).toBe(2);
    expect(unverifiedCiteCount(html, new Set())).toBe(0);
  });
});

describe('evidence search', () => {
  const rows = evidenceRows(papers);

  it('ignores one-character queries and matches label, value and quote', () => {
    expect(searchEvidence(rows, ' s ')).toBeNull();
    expect(searchEvidence(rows, 'CHILE')!.map((r) => [r.paperId, r.field])).toEqual([['b', 'country']]);
    expect(searchEvidence(rows, 'n total')!.map((r) => r.paperId)).toEqual(['a', 'c']);
    expect(searchEvidence(rows, 'zzz')).toEqual([]);
    expect(rows.find((r) => r.paperId === 'c')?.study).toBe('c');
  });

  it('lists at most 40 of 100 matches, in paper order', () => {
    const many = Array.from({ length: 100 }, (_, i) => ({ paper_id: `p${i}`, fields: { x: v(`match ${i}`) } }));
    const hits = searchEvidence(evidenceRows(many), 'match')!;
    expect(hits).toHaveLength(40);
    expect(hits[39]?.paperId).toBe('p39');
  });
});

describe('matrix', () => {
  it('keeps a whole field row when one paper value matches', () => {
    expect(matrixFields(papers, null, 'chile')).toEqual(['country']);
    expect(matrixFields(papers, { dose: 'Dose given' }, 'GIVEN')).toEqual(['dose']);
    expect(matrixFields(papers, null, '  ')).toEqual(['n_total', 'country', 'dose']);
  });

  it('heads a paper without study key by its position', () => {
    expect(papers.map(paperHeading)).toEqual(['Smith 2020', 'Lee 2019', 'P3']);
  });

  it.each([
    [v('12.4', { source_type: 'figure' }), '≈ 12.4', '≈ 12.4'],
    [v('n/a', { source_type: 'figure' }), 'n/a', 'n/a'],
    [v('x'.repeat(50)), 'x'.repeat(50), `${'x'.repeat(45)}…`],
    [v('x'.repeat(46)), 'x'.repeat(46), 'x'.repeat(46)],
    [undefined, '', ''],
  ])('cell %#', (value, full, shown) => {
    expect(cellText(value)).toEqual({ full, shown });
  });
});

describe('stage strip and run log counts', () => {
  const job = (status: string) => ({ id: 'j', job_type: 'data_extraction', status }) as ReportState['job'];
  it.each([
    [null, 'complete', { abstracts: 'todo', full_text: 'todo', extraction: 'done' }],
    [{ job_id: 's', review_title: null, misaligned: false }, 'complete', { abstracts: 'done', full_text: 'done', extraction: 'done' }],
    [{ job_id: 's', review_title: null, misaligned: true }, 'running', { abstracts: 'done', full_text: 'sync', extraction: 'running' }],
    [{ job_id: 's', review_title: null, misaligned: false }, 'failed', { abstracts: 'done', full_text: 'done', extraction: 'bad' }],
    [null, 'pending', { abstracts: 'todo', full_text: 'todo', extraction: 'running' }],
  ] as const)('source %j with the job %s gives %j', (source, status, markers) => {
    expect(reportStages({ source, job: job(status) }, 3).markers).toEqual(markers);
  });

  it.each([
    [1, '1 paper extracted'],
    [0, '0 papers extracted'],
    [31, '31 papers extracted'],
  ])('%i papers hint %j', (count, hint) => {
    expect(reportStages({ source: null, job: job('complete') }, count).hints).toEqual({ extraction: hint });
  });

  it('counts finished papers as extracted, failed ones as failed, all as the total', () => {
    expect(runLogCounts([{ status: 'complete' }, { status: 'failed' }, { status: 'complete' }, { status: 'queued' }])).toEqual({
      total: 4,
      included: 2,
      excluded: 1,
      workloadReduction: null,
    });
  });
});
