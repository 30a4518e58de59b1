import { describe, expect, it } from 'vitest';

import {
  articleToPaper,
  daysAgo,
  formatDate,
  formatDay,
  hasReadText,
  isMonitorDue,
  lastRunText,
  monitorTitle,
  nextRunText,
  noCasesTitle,
  outcomePillText,
  outcomeTone,
  paperTitle,
  papersIntro,
  parseServerTime,
  periodSentence,
  readText,
  scheduleText,
  searchSummary,
  sourceListText,
  whyText,
  windowLabel,
  type MonitorRecord,
  type PaperRecord,
} from './monitor-wording';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const monitor = (fields: Partial<MonitorRecord>): MonitorRecord => ({ id: 'm', status: 'active', schedule: 'automatic', ...fields });

describe('times', () => {
  it('reads a time without a zone, and a bare date, as UTC', () => {
    expect(parseServerTime('2026-03-05T10:00:00')).toBe(Date.parse('2026-03-05T10:00:00Z'));
    expect(parseServerTime('2026-03-05T10:00:00+0200')).toBe(Date.parse('2026-03-05T08:00:00Z'));
    expect(formatDay('2026-03-05', NOW)).toBe('Mar 5');
    expect(formatDay('2025-12-31T23:30:00-02:00', NOW)).toBe('Jan 1');
    expect(formatDay('2025-03-05', NOW)).toBe('Mar 5, 2025');
    expect(formatDay(null, NOW)).toBe('Not yet');
  });
});

describe('monitor lines', () => {
  it.each<[string, Partial<MonitorRecord>, boolean, string]>([
    ['a paused monitor past its time', { status: 'paused', schedule: 'reminder', next_run_at: '2026-03-01T00:00:00' }, false, 'Paused'],
    ['a reminder with due false', { schedule: 'reminder', due: false, next_run_at: '2026-03-01T00:00:00' }, false, 'Due'],
    ['a reminder past its time', { schedule: 'reminder', next_run_at: '2026-03-10T11:00:00' }, true, 'Due'],
    ['a reminder marked due early', { schedule: 'reminder', due: true, next_run_at: '2026-03-12T00:00:00Z' }, true, 'Reminder Mar 12'],
    ['an automatic monitor past its time', { next_run_at: '2026-03-10T11:00:00Z' }, false, 'Due now'],
    ['an automatic monitor ahead', { next_run_at: '2026-03-17T06:00:00Z' }, false, 'Next run Mar 17'],
    ['no time', {}, false, 'Not scheduled'],
  ])('%s', (_name, fields, due, next) => {
    expect(isMonitorDue(monitor(fields), NOW)).toBe(due);
    expect(nextRunText(monitor(fields), NOW)).toBe(next);
  });

  it.each<[Partial<MonitorRecord>, string]>([
    [{}, 'No runs yet'],
    [{ last_window_end: '2026-03-03', last_run_status: 'running' }, 'Running now'],
    [{ last_run_at: '2026-03-03T09:00:00Z', last_run_status: 'failed' }, 'Mar 3 · Did not finish'],
    [{ last_run_at: '2026-03-03T09:00:00Z' }, 'Mar 3'],
    [{ last_run_at: '2026-03-03T09:00:00Z', last_run_cases: 1 }, 'Mar 3 · 1 case'],
    [{ last_run_at: '2026-03-03T09:00:00Z', last_run_cases: 0 }, 'Mar 3 · 0 cases'],
    [{ last_run_at: '2026-03-03T09:00:00Z', last_run_cases: 1234, last_run_to_review: 5 }, 'Mar 3 · 1,234 cases, 5 to review'],
  ])('last run of %j reads %j', (fields, text) => {
    expect(lastRunText(monitor(fields), NOW)).toBe(text);
  });

  it.each<[Partial<MonitorRecord>, string]>([
    [{ kind: 'drug', drug: 'Adalimumab' }, 'Adalimumab'],
    [{ kind: 'drug', drug: '' }, 'Drug'],
    [{ kind: 'competitor', trial_watch: { sponsor: 'Acme', condition: ' ', intervention: 'CAR-T', other_terms: null } }, 'Acme · CAR-T'],
    [{ kind: 'competitor', trial_watch: null }, 'Trials'],
  ])('title of %j is %j', (fields, title) => {
    expect(monitorTitle(monitor(fields))).toBe(title);
  });
});

describe('dates and windows', () => {
  it('reads a bare date as the same day under any zone of the machine', () => {
    // The date is formatted from UTC fields, so the process zone must not move it.
    for (const zone of ['America/Los_Angeles', 'Asia/Tokyo']) {
      const saved = process.env.TZ;
      process.env.TZ = zone;
      try {
        expect(formatDay('2026-03-05', NOW)).toBe('Mar 5');
        expect(formatDate('2026-03-05')).toBe('Mar 5, 2026');
      } finally {
        if (saved === undefined) delete process.env.TZ;
        else process.env.TZ = saved;
      }
    }
  });

  it.each<[string | null, string | null, string]>([
    ['2026-03-02', '2026-03-09', 'Mar 2 – Mar 9'],
    ['2026-03-09', '2026-03-09', 'Mar 9'],
    ['2025-12-29', '2026-01-05', 'Dec 29, 2025 – Jan 5'],
  ])('window %s to %s reads %j', (start, end, text) => {
    expect(windowLabel({ window_start: start, window_end: end }, NOW)).toBe(text);
  });

  it('counts days back on the UTC calendar', () => {
    expect(daysAgo(7, Date.parse('2026-03-05T23:30:00-05:00'))).toBe('2026-02-27');
    expect(daysAgo(0, NOW)).toBe('2026-03-10');
  });
});

describe('monitor summaries', () => {
  it.each<[Partial<MonitorRecord>, string]>([
    [{ searches: [{ terms: ' ' }, { terms: ' metformin ' }] }, 'metformin'],
    [{ searches: [{ terms: 'a' }, { terms: 'b' }] }, '2 searches'],
    [{ searches: [], query: '  aspirin AND bleeding ' }, 'aspirin AND bleeding'],
    [{ drug: 'Adalimumab' }, '"Adalimumab"'],
    [{}, ''],
  ])('searches of %j summarise as %j', (fields, text) => {
    expect(searchSummary(monitor(fields))).toBe(text);
  });

  it('words the schedule and sources', () => {
    expect(scheduleText({ schedule: 'reminder' })).toBe('Reminds you weekly');
    expect(scheduleText({ schedule: 'automatic' })).toBe('Runs every week');
    expect(sourceListText(['pubmed', 'europepmc', 'other'])).toBe('PubMed, Europe PMC, other');
  });
});

const paper = (fields: Partial<PaperRecord>): PaperRecord => ({ item_id: 'p', outcome: 'no_adverse_event', ...fields });

describe('paper wording', () => {
  it.each<[Partial<PaperRecord>, string, string, string]>([
    [{ outcome: 'cases_found', n_cases: 1 }, '1 case', 'warn', '1 patient found.'],
    [{ outcome: 'cases_found', n_cases: 3 }, '3 cases', 'warn', '3 patients found.'],
    [{ outcome: 'no_adverse_event' }, 'No adverse event', 'neu', 'We read it and found no patient with an adverse event.'],
    [{ outcome: 'needs_pdf' }, 'Needs PDF', 'info', "We found only the abstract, and an abstract alone can't rule a paper in or out. Add the PDF to have it read."],
    [{ outcome: 'failed', reason: '  Scanned pages without text ' }, 'Could not read', 'bad', 'Scanned pages without text'],
    [{ outcome: 'processing' }, 'Reading', 'info', 'Still being read.'],
    [{ outcome: 'retracted' }, 'Retracted', 'bad', 'This paper was retracted.'],
  ])('%j', (fields, pill, tone, why) => {
    expect(outcomePillText(paper(fields))).toBe(pill);
    expect(outcomeTone(paper(fields).outcome)).toBe(tone);
    expect(whyText(paper(fields))).toBe(why);
  });

  it.each<[Partial<PaperRecord>, string, boolean]>([
    [{}, '', false],
    [{ article_id: 'a', read: { kind: 'abstract' } }, 'Abstract only — no full text found', false],
    [{ article_id: 'a', read: { kind: 'pmc_xml' } }, 'Full text from PubMed Central', true],
    [{ article_id: 'a', read: { kind: 'pdf', pages: 1 } }, 'Your PDF · 1 page', true],
    [{ read: { kind: 'pdf', pages: 12 } }, 'Your PDF · 12 pages', false],
    [{ article_id: 'a', read: { kind: 'odd' } }, '', true],
  ])('read record of %j', (fields, text, offered) => {
    expect(readText(paper(fields))).toBe(text);
    expect(hasReadText(paper(fields))).toBe(offered);
  });

  it.each<[Partial<PaperRecord>, string]>([
    [{ title: 'A case of hepatitis' }, 'A case of hepatitis'],
    [{ title: ' ', pmid: '123' }, 'PMID 123'],
    [{ doi: '10.1/x' }, '10.1/x'],
    [{}, 'Untitled paper'],
  ])('title of %j', (fields, title) => {
    expect(paperTitle(paper(fields))).toBe(title);
  });

  it('introduces the list with the drug', () => {
    expect(papersIntro(' Adalimumab ')).toBe('We read each paper and check one thing: did anyone given Adalimumab have an adverse event?');
    expect(papersIntro('')).toContain('given the drug have');
  });

  it.each<[Record<string, unknown>, Partial<PaperRecord>]>([
    [{ status: 'failed', n_patients: 2 }, { outcome: 'failed' }],
    [{ status: 'pending' }, { outcome: 'processing' }],
    [
      { status: 'done', n_patients: 2, source_kind: 'docx', n_pages: 4 },
      { outcome: 'cases_found', n_cases: 2, read: { kind: 'txt', pages: 4, chars: null } },
    ],
    [
      { status: 'screened_out', source_kind: 'pmc_xml' },
      { outcome: 'no_adverse_event', read: { kind: 'pmc_xml', pages: null, chars: null } },
    ],
  ])('article %j becomes a paper', (fields, expected) => {
    expect(articleToPaper({ id: 'a1', ...fields })).toMatchObject({ item_id: 'a1', article_id: 'a1', ...expected });
  });

  it('builds links from ids with each id encoded', () => {
    const links = articleToPaper({ id: 'a', pmid: '12?x=1', doi: '10.1/a b#c' }, { pubmedHost: 'pm.example', doiResolverHost: 'doi.example' }).links;
    expect(links).toEqual({ pubmed: 'https://pm.example/12%3Fx%3D1/', doi: 'https://doi.example/10.1/a%20b%23c', pmc: '' });
    expect(articleToPaper({ id: 'a' }).links).toEqual({ pubmed: '', doi: '', pmc: '' });
  });
});

describe('the no-cases panel', () => {
  it.each<[string | null, string | null, string]>([
    ['2026-03-01', '2026-03-09', 'No cases found this week.'],
    ['2026-03-01', '2026-03-10', 'No cases found in this period.'],
    ['2026-03-01', null, 'No cases found.'],
  ])('window %s to %s', (start, end, title) => {
    expect(noCasesTitle({ window_start: start, window_end: end })).toBe(title);
  });

  it.each<[string[], string, string]>([
    [['PubMed', 'Crossref', 'OpenAlex'], 'Mar 1 – Mar 8', 'Searched PubMed, Crossref and OpenAlex for papers published Mar 1 – Mar 8.'],
    [['PubMed'], 'in 2025', 'Searched PubMed for papers published in 2025.'],
    [[], 'in 2025', 'Searched for papers published in 2025.'],
    [['PubMed'], '', ''],
  ])('sources %j and period %j', (sources, period, sentence) => {
    expect(periodSentence({ sources, period })).toBe(sentence);
  });
});
