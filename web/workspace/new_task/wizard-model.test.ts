import { describe, expect, it } from 'vitest';

import type { UploadEntry, UploadState } from '../../shell/kit/upload/upload-model';
import { emptyUploadState, type AbstractUploadState, type RecordRow } from '../new_screening/records/record-set';
import {
  abstractsBody,
  contextLine,
  criteriaComplete,
  dialogButton,
  dialogTitle,
  figures,
  fullTextsBody,
  launchRefusal,
  leadString,
  leadText,
  lockedDropNotice,
  NO_FACTS,
  prefillFromSetup,
  recordAccounting,
  rerunBody,
  uploadComplete,
  type BodyOptions,
  type LaunchFacts,
} from './wizard-model';

const doc = (status: UploadEntry['status'], pages = 1, extra: Partial<UploadEntry> = {}): UploadEntry => ({
  localId: Math.random().toString(36),
  file: new File([], 'a.pdf'),
  fileName: 'a.pdf',
  sizeBytes: 10,
  documentId: status === 'uploaded' ? `d-${Math.random()}` : null,
  status,
  pages,
  ...extra,
});
const pdfs = (...docs: UploadEntry[]): UploadState => ({ docs });
const records = (rows: RecordRow[], extra: Partial<AbstractUploadState> = {}): AbstractUploadState => ({ ...emptyUploadState, rows, ...extra });
const rows = (n: number): RecordRow[] => Array.from({ length: n }, (_, i) => ({ title: `T${i}`, abstract: `A${i}` }));
const rerun: LaunchFacts = { ...NO_FACTS, rerun: true, jobId: 'j1', rerunCount: 1250, rerunCost: 0, expectedRunVersion: 3 };
const followOn: LaunchFacts = { ...NO_FACTS, followOn: true, sourceJobId: 'src' };
const criteria = { title: 'Statins', question: 'Do statins help?', inclusion: ['RCT'], exclusion: ['Animals'] };
const options = (extra: Partial<BodyOptions> = {}): BodyOptions => ({ criteria, reasonDetail: 'short', living: false, phiAsked: false, phi: null, facts: NO_FACTS, ...extra });

describe('step completeness', () => {
  it.each([
    ['full text, all uploaded', 'full_text', NO_FACTS, pdfs(doc('uploaded'), doc('uploaded')), true],
    ['full text, one still uploading', 'full_text', NO_FACTS, pdfs(doc('uploaded'), doc('uploading')), false],
    ['full text, one pending', 'full_text', NO_FACTS, pdfs(doc('uploaded'), doc('pending')), false],
    ['full text, only failures', 'full_text', NO_FACTS, pdfs(doc('error')), false],
    ['full text, 10,000 pages', 'full_text', NO_FACTS, pdfs(doc('uploaded', 9_999), doc('uploaded', 1)), true],
    ['full text, 10,001 pages', 'full_text', NO_FACTS, pdfs(doc('uploaded', 10_000), doc('uploaded', 1)), false],
    ['full text rerun with nothing listed', 'full_text', rerun, pdfs(), true],
  ] as const)('upload: %s', (_, mode, facts, state, expected) => {
    expect(uploadComplete(mode, facts, records([]), state)).toBe(expected);
  });

  it.each([
    [rows(1), true],
    [[], false],
  ])('abstract upload with %j records', (list, expected) => {
    expect(uploadComplete('abstract', NO_FACTS, records(list), pdfs())).toBe(expected);
  });

  it.each([
    ['filled', criteria, true],
    ['a title of three blanks', { ...criteria, title: '   ' }, false],
    ['a blank question', { ...criteria, question: '\t' }, false],
    ['no inclusion criterion', { ...criteria, inclusion: [] }, false],
    ['no exclusion criterion', { ...criteria, exclusion: [] }, false],
  ])('criteria: %s', (_, c, expected) => {
    expect(criteriaComplete(c)).toBe(expected);
  });
});

describe('submit dialog', () => {
  it.each([
    [
      '12 abstracts, credits shown',
      figures('abstract', NO_FACTS, records(rows(12)), pdfs()),
      'Statins',
      NO_FACTS,
      true,
      "You're about to submit 12 abstracts for screening for Statins. This will use 50 credits and begin processing. Under 50 credits of work, so the 50-credit minimum applies.",
    ],
    [
      '1 abstract, no title, unlimited plan',
      figures('abstract', NO_FACTS, records(rows(1)), pdfs()),
      '  ',
      NO_FACTS,
      false,
      "You're about to submit 1 abstract for screening. This will begin processing.",
    ],
    [
      '60 abstracts',
      figures('abstract', NO_FACTS, records(rows(60)), pdfs()),
      '',
      NO_FACTS,
      true,
      "You're about to submit 60 abstracts for screening. This will use 60 credits and begin processing.",
    ],
    [
      '2 PDFs of 30 pages',
      figures('full_text', NO_FACTS, records([]), pdfs(doc('uploaded', 10), doc('uploaded', 20))),
      '',
      NO_FACTS,
      true,
      "You're about to submit 2 PDFs for screening. This will use 60 credits and begin processing.",
    ],
    [
      'rerun of 1,250 abstracts costing nothing saved',
      figures('abstract', rerun, records(rows(20)), pdfs()),
      'Statins',
      rerun,
      true,
      'This will replace the current decisions for 1,250 abstracts in Statins. Previous totals stay on the results page so you can compare. This will use 1,250 credits.',
    ],
    [
      'rerun with its own cost, credits hidden',
      figures('abstract', { ...rerun, rerunCount: 30, rerunCost: 80 }, records([]), pdfs()),
      '',
      rerun,
      false,
      'This will replace the current decisions for 30 abstracts. Previous totals stay on the results page so you can compare.',
    ],
  ])('%s', (_, f, title, facts, showCredits, text) => {
    expect(leadString(leadText(f, title, facts, showCredits))).toBe(text);
  });

  it('a rerun of 30 abstracts with cost 0 shows the 50-credit minimum, and its own cost otherwise', () => {
    expect(figures('abstract', { ...rerun, rerunCount: 30 }, records([]), pdfs()).credits).toBe(50);
    expect(figures('abstract', { ...rerun, rerunCount: 30, rerunCost: 80 }, records([]), pdfs()).credits).toBe(80);
  });

  it.each([
    ['new', 'abstract', NO_FACTS, 'Submit screening?', 'Submit'],
    ['abstract rerun', 'abstract', rerun, 'Rerun this screening?', 'Rerun abstracts'],
    ['full-text rerun', 'full_text', rerun, 'Rerun this screening?', 'Rerun full text'],
    ['follow-on', 'full_text', followOn, 'Submit screening?', 'Submit'],
    ['replacing follow-on', 'full_text', { ...followOn, mayReplace: true }, 'Submit screening?', 'Submit'],
    ['replacing follow-on of an out-of-sync project', 'full_text', { ...followOn, mayReplace: true, groupOutOfSync: true }, 'Mark this full-text as aligned?', 'Align and submit'],
  ] as const)('%s: title and button', (_, mode, facts, title, button) => {
    expect(dialogTitle(facts)).toBe(title);
    expect(dialogButton(mode, facts)).toBe(button);
  });
});

describe('request bodies', () => {
  it('no DOI at all sends no dois; one DOI among many sends the list with nulls', () => {
    const none = abstractsBody(records(rows(3)), options());
    expect(none).not.toHaveProperty('dois');
    const one = abstractsBody(records([{ title: 'a' }, { title: 'b', doi: ' 10.1/x ' }, { title: 'c' }]), options());
    expect(one.dois).toEqual([null, '10.1/x', null]);
    expect(one.titles).toEqual(['a', 'b', 'c']);
    expect(one.abstracts).toEqual(['', '', '']);
  });

  it('an abstract body carries the counts, criteria and reason detail', () => {
    const body = abstractsBody(records(rows(2), { numDuplicatesRemoved: 4, numRowsDropped: 1 }), options({ reasonDetail: 'all' }));
    expect(body).toMatchObject({
      duplicates_removed: 4,
      records_missing_fields: 1,
      reason_detail: 'all',
      review_title: 'Statins',
      research_question: 'Do statins help?',
      inclusion_criteria: ['RCT'],
      exclusion_criteria: ['Animals'],
      skipped_records: [],
    });
  });

  it.each([
    ['PHI not asked', { phiAsked: false, phi: 'yes' }, {}],
    ['PHI asked, unanswered', { phiAsked: true, phi: null }, {}],
    ['PHI asked, yes', { phiAsked: true, phi: 'yes' }, { contains_phi: true }],
    ['PHI asked, no', { phiAsked: true, phi: 'no' }, { contains_phi: false }],
    ['living on', { living: true }, { living: true }],
  ] as const)('%s', (_, extra, expected) => {
    for (const body of [abstractsBody(records(rows(1)), options(extra)), fullTextsBody(pdfs(doc('uploaded')), options(extra))]) {
      expect({ contains_phi: body.contains_phi, living: body.living }).toEqual({ contains_phi: undefined, living: undefined, ...expected });
      expect('living' in body).toBe('living' in expected);
    }
  });

  it('a full-text body sends the uploaded ids in list order only', () => {
    const a = doc('uploaded');
    const b = doc('uploaded');
    const body = fullTextsBody(pdfs(a, doc('error'), b), options());
    expect(body.document_ids).toEqual([a.documentId, b.documentId]);
  });

  it.each([
    ['plain follow-on', followOn, { source_job_id: 'src' }],
    ['follow-on that may replace', { ...followOn, mayReplace: true }, { source_job_id: 'src', mark_aligned: true }],
  ])('%s', (_, facts, expected) => {
    const body = fullTextsBody(pdfs(doc('uploaded')), options({ facts, phiAsked: true, phi: 'yes' }));
    expect({ source_job_id: body.source_job_id, mark_aligned: body.mark_aligned }).toEqual({ mark_aligned: undefined, ...expected });
    expect(body).not.toHaveProperty('contains_phi');
  });

  it.each([
    ['abstract', { reason_detail: 'included' }],
    ['full_text', {}],
  ] as const)('a %s rerun sends criteria and the expected run, no records or documents', (mode, extra) => {
    const body = rerunBody(mode, options({ facts: rerun, reasonDetail: 'included', living: true }));
    expect(body).toEqual({
      research_question: 'Do statins help?',
      review_title: 'Statins',
      inclusion_criteria: ['RCT'],
      exclusion_criteria: ['Animals'],
      expected_run_version: 3,
      ...extra,
    });
  });

  it('a rerun without a run version sends none', () => {
    expect(rerunBody('full_text', options({ facts: { ...rerun, expectedRunVersion: undefined } }))).not.toHaveProperty('expected_run_version');
  });
});

describe('record accounting', () => {
  it.each([
    [980, 15, 5, 'refs.ris', ['Records identified in refs.ris', '1,000'], '\u221215', '\u22125', '980'],
    [10, 0, 0, '', ['Records identified in your file', '10'], '0', '0', '10'],
  ])('%i screened, %i duplicates, %i dropped', (count, dup, dropped, file, first, dupText, droppedText, total) => {
    const rowsOut = recordAccounting(count, dup, dropped, file);
    expect([rowsOut[0]?.label, rowsOut[0]?.value]).toEqual(first);
    expect(rowsOut.map((r) => r.value).slice(1)).toEqual([dupText, droppedText, total]);
    expect(rowsOut[3]?.total).toBe(true);
  });
});

describe('launch context line', () => {
  it.each([
    ['rerun', null, NO_FACTS, 'Rerunning the saved records with new criteria. Upload is locked to keep runs comparable.'],
    ['full_text_follow_on', null, { ...followOn, mayReplace: true }, 'Upload a new PDF set for this project.'],
    ['full_text_follow_on', null, followOn, 'Continuing from your abstract screening. Edit criteria if the full-text pass should be stricter.'],
    ['vault', 'abstract', NO_FACTS, 'Using saved abstracts from your Library. Review your selection before submitting.'],
    ['vault', 'pdf', NO_FACTS, 'Using PDFs from your local library. Your originals stay on this computer.'],
    [null, null, NO_FACTS, null],
  ] as const)('%s %s', (kind, content, facts, line) => {
    expect(contextLine(kind, content, facts)).toBe(line);
  });
});

describe('job set-up', () => {
  it.each([
    ['follow-on refused', 'full_text_follow_on', { can_start_full_text: false }, "Couldn't start full-text"],
    ['follow-on allowed', 'full_text_follow_on', { can_start_full_text: true }, null],
    [
      'aged-out full text',
      'rerun',
      { can_rerun: false, job_type: 'full_text_screening' },
      'Original PDFs aged out after 14 days. Start a new full-text screening to upload files again.',
    ],
    ['abstract without records', 'rerun', { can_rerun: false, job_type: 'abstract_screening' }, 'This screening has no saved records to rerun.'],
  ] as const)('%s', (_, kind, setup, text) => {
    const refusal = launchRefusal(kind, setup);
    if (text === null) expect(refusal).toBeNull();
    else expect([refusal?.title, refusal?.message]).toContain(text);
  });

  it('an abstract rerun of 1,250 with 20 previewed names its source by the total and starts on Criteria', () => {
    const preview = Array.from({ length: 20 }, (_, i) => ({ label: `Paper ${i}`, detail: i === 0 ? null : `Abstract ${i}` }));
    const fill = prefillFromSetup('rerun', 'j1', {
      job_type: 'abstract_screening',
      can_rerun: true,
      review_title: 'Statins',
      inclusion_criteria: ['RCT'],
      exclusion_criteria: [],
      rerun_item_count: 1250,
      saved_preview: preview,
      saved_preview_total: 1250,
      run_version: 4,
      group_id: 'g',
      reason_detail: 'all',
    });
    expect(fill.mode).toBe('abstract');
    expect(fill.step).toBe(1);
    expect(fill.reasonDetail).toBe('all');
    expect(fill.records?.sources[0]?.name).toBe('1,250 saved papers');
    expect(fill.records?.rows[0]).toEqual({ title: 'Paper 0', abstract: '' });
    expect(fill.records?.dedupeRun).toBe(true);
    expect(fill.facts).toMatchObject({ rerun: true, jobId: 'j1', rerunCount: 1250, expectedRunVersion: 4, keepsSavedPapers: true });
    expect(figures('abstract', fill.facts, fill.records!, pdfs()).count).toBe(1250);
  });

  it('without a preview total the saved-papers name falls back to the rerun count', () => {
    const fill = prefillFromSetup('rerun', 'j1', { job_type: 'abstract_screening', can_rerun: true, rerun_item_count: 2400, saved_preview_total: 0 });
    expect(fill.records?.fileName).toBe('2,400 saved papers');
    expect(fill.reasonDetail).toBe('short');
  });

  it.each([
    ['grouped, aligned full-text rerun', 'rerun', { job_type: 'full_text_screening', group_id: 'g', misaligned: false }, 0],
    ['grouped, out-of-sync full-text rerun', 'rerun', { job_type: 'full_text_screening', group_id: 'g', misaligned: true }, 1],
    ['ungrouped full-text rerun', 'rerun', { job_type: 'full_text_screening', group_id: null }, 1],
    ['follow-on', 'full_text_follow_on', { can_start_full_text: true }, 0],
  ] as const)('%s starts on step %i', (_, kind, setup, step) => {
    expect(prefillFromSetup(kind, 'j', { can_rerun: true, ...setup }).step).toBe(step);
  });

  it('a full-text rerun lists its saved papers as uploaded entries without documents', () => {
    const fill = prefillFromSetup('rerun', 'j', { job_type: 'full_text_screening', can_rerun: true, saved_preview: [{ label: 'a.pdf', detail: '' }] });
    expect(fill.pdfs?.docs.map((d) => [d.localId, d.fileName, d.status, d.documentId, d.sizeBytes])).toEqual([['saved-0', 'a.pdf', 'uploaded', null, 0]]);
  });

  it('a follow-on keeps no run version and fills nothing into the upload', () => {
    const fill = prefillFromSetup('full_text_follow_on', 'src', { can_start_full_text: true, run_version: 2, can_replace_full_text: true });
    expect(fill.facts).toMatchObject({ followOn: true, sourceJobId: 'src', mayReplace: true });
    expect(fill.facts.expectedRunVersion).toBeUndefined();
    expect(fill.pdfs).toBeUndefined();
  });

  it.each([
    [{ ...rerun, keepsSavedPapers: true }, 'This rerun keeps the saved papers'],
    [rerun, 'This job already has saved records'],
  ])('a drop on a locked upload', (facts, title) => {
    expect(lockedDropNotice(facts).title).toBe(title);
  });
});
