import { describe, expect, it } from 'vitest';

import {
  ageSexText,
  caseKey,
  deadlineBadges,
  decisionReason,
  drugSuspected,
  effectiveStatus,
  nextDecision,
  obligationCheck,
  obligationDueLine,
  SaveChain,
  sourceLink,
  type CaseRow,
} from './case-model';

const TODAY = '2026-03-10';

describe('who the patient is', () => {
  it.each<[string | null, string | null, string]>([
    ['45 years', 'Female', '45 y · female'],
    [' 3 yrs. ', ' MALE ', '3 y · male'],
    ['62', null, '62 y'],
    ['62 Yr', '', '62 y'],
    ['in her sixties', 'female', 'in her sixties · female'],
    [null, null, ''],
  ])('age %j and sex %j read %j', (age, sex, text) => {
    expect(ageSexText(age, sex)).toBe(text);
  });

  it.each<[Parameters<typeof sourceLink>[0], { text: string; href: string } | null]>([
    [
      { pmid: '12 3', doi: '10.1/x' },
      { text: 'PMID 12 3', href: 'https://pm.example/12%203/' },
    ],
    [{ doi: '10.1/a#b' }, { text: 'DOI 10.1/a#b', href: 'https://doi.example/10.1/a%23b' }],
    [{}, null],
  ])('source %j links to %j', (source, link) => {
    expect(sourceLink(source, { pubmedHost: 'pm.example', doiResolverHost: 'doi.example' })).toEqual(link);
  });
});

describe('who decided', () => {
  it.each<[Parameters<typeof effectiveStatus>[0], string | undefined, string, string | null]>([
    ['needs_review', undefined, 'todo', null],
    ['to_report', 'todo', 'report', 'system'],
    ['not_reportable', 'todo', 'not_case', 'system'],
    ['to_report', 'not_case', 'not_case', 'reviewer'],
    ['needs_review', 'follow_up', 'follow_up', 'reviewer'],
  ])('%s with review %j', (queue, status, effective, by) => {
    expect(effectiveStatus(queue, status ? { status } : null)).toEqual({ status: effective, decidedBy: by });
  });

  it.each<[string, 'report' | 'not_case', string]>([
    ['todo', 'report', 'report'],
    ['report', 'report', 'todo'],
    ['report', 'not_case', 'not_case'],
  ])('clicking %2$s on %1$s saves %3$s', (current, clicked, saved) => {
    expect(nextDecision(current, clicked)).toBe(saved);
  });

  it.each<[Parameters<typeof decisionReason>[0], string | null, string]>([
    ['to_report', 'Ignored', 'Valid case: patient, reporter, drug and event found; drug suspected.'],
    ['needs_review', ' Reporter unclear ', 'Reporter unclear'],
    ['needs_review', null, 'At least one point is uncertain.'],
    ['not_reportable', '', 'A minimum criterion is not met.'],
  ])('reason in %s', (queue, label, text) => {
    expect(decisionReason(queue, label)).toBe(text);
  });
});

describe('deadlines', () => {
  const row = (fields: Partial<CaseRow>): Pick<CaseRow, 'deadlines' | 'periodic' | 'review'> => fields;

  it.each<[string, Partial<CaseRow>, Array<{ text: string; tone: string; overdue: boolean }>]>([
    [
      'due yesterday, not reviewed',
      { deadlines: [{ route: 'EU_15_day', due_date: '2026-03-09', certain: true }] },
      [{ text: 'EU expedited (15 days) · Mar 9', tone: 'bad', overdue: true }],
    ],
    [
      'due yesterday, marked reportable',
      { deadlines: [{ route: 'EU_15_day', due_date: '2026-03-09T00:00:00Z', certain: true }], review: { status: 'report' } },
      [{ text: 'EU expedited (15 days) · Mar 9', tone: 'bad', overdue: false }],
    ],
    ['due today', { deadlines: [{ route: 'US_15_day', due_date: '2026-03-10', certain: true }] }, [{ text: 'US 15-day Alert · Mar 10', tone: 'bad', overdue: false }]],
    [
      'uncertain',
      { deadlines: [{ route: 'EU_15_day', due_date: '2026-03-05', certain: false }], review: { status: 'follow_up' } },
      [{ text: 'EU expedited (15 days)? · Mar 5', tone: 'warn', overdue: false }],
    ],
    [
      'another route',
      { deadlines: [{ route: 'JP_15', label: 'Japan 15-day', due_date: '2026-03-20', certain: false }] },
      [{ text: 'Japan 15-day? · Mar 20', tone: 'warn', overdue: false }],
    ],
    ['periodic', { deadlines: [], periodic: true }, [{ text: 'Periodic', tone: 'neu', overdue: false }]],
    ['nothing', {}, []],
  ])('%s', (_name, fields, badges) => {
    expect(deadlineBadges(row(fields), TODAY).map(({ text, tone, overdue }) => ({ text, tone, overdue }))).toEqual(badges);
  });

  it('hints with the route and the long date', () => {
    const [uncertain] = deadlineBadges(row({ deadlines: [{ route: 'EU_15_day', due_date: '2026-03-05', certain: false }], review: { status: 'report' } }), TODAY);
    expect(uncertain!.hint).toBe('Serious case; report to EudraVigilance within 15 days. Due Mar 5, 2026 if confirmed.');
    const [passed] = deadlineBadges(row({ deadlines: [{ route: 'other', basis: 'Local rule', due_date: '2026-03-01', certain: true }] }), TODAY);
    expect(passed!.hint).toBe('Local rule This deadline has passed.');
  });
});

describe('the case card', () => {
  it.each<[Array<{ suspected?: string | null }>, string]>([
    [[], 'unknown'],
    [[{ suspected: 'no' }, { suspected: 'yes' }], 'yes'],
    [[{ suspected: 'no' }, { suspected: 'review' }, { suspected: 'unknown' }], 'review'],
    [[{ suspected: 'no' }, {}], 'unknown'],
    [[{ suspected: 'no' }], 'no'],
  ])('events %j: drug suspected %s', (events, answer) => {
    expect(drugSuspected(events)).toBe(answer);
  });

  it.each<[Parameters<typeof obligationDueLine>[0], string]>([
    [{ label: 'EU', due_date: '2026-03-05', certain: true }, 'Due Mar 5, 2026'],
    [{ label: 'EU', due_date: '2026-03-05' }, 'Due if confirmed Mar 5, 2026'],
    [{ label: 'PSUR', kind: 'periodic' }, 'In the periodic report'],
    [{ label: 'Other' }, 'No date set'],
  ])('obligation %j is %j', (obligation, line) => {
    expect(obligationDueLine(obligation)).toBe(line);
  });

  it.each<[Parameters<typeof obligationCheck>[0], ReturnType<typeof obligationCheck>]>([
    [{ label: 'x', status: 'verified' }, null],
    [
      { label: 'x', status: 'partial', source: 'CIOMS guide', as_of: '2025-01-01' },
      { pill: 'Partly verified', hint: 'Source: CIOMS guide. Rule checked as of 2025-01-01.' },
    ],
    [
      { label: 'x', status: 'unverified' },
      { pill: 'Not verified', hint: 'Check this rule with your regulatory team.' },
    ],
  ])('obligation check %j', (obligation, check) => {
    expect(obligationCheck(obligation)).toEqual(check);
  });
});

describe('saves in order', () => {
  it('runs a slow first save before a fast second, and goes on after a failure', async () => {
    const chain = new SaveChain();
    const order: string[] = [];
    let releaseFirst!: () => void;
    const first = chain.run(() => new Promise<void>((resolve) => (releaseFirst = () => (order.push('note'), resolve()))));
    const second = chain.run(async () => void order.push('decision'));
    const failing = chain.run(async () => Promise.reject(new Error('no')));
    const last = chain.run(async () => void order.push('after'));
    await Promise.resolve();
    expect(order).toEqual([]);
    releaseFirst();
    await Promise.all([first, second, failing.catch(() => undefined), last]);
    expect(order).toEqual(['note', 'decision', 'after']);
  });
});

describe('queue keys', () => {
  const field = document.createElement('textarea');
  const plain = document.createElement('div');
  it.each<[string, EventTarget, Partial<KeyboardEvent>, string | null]>([
    ['j', plain, {}, 'next'],
    ['K', plain, {}, 'previous'],
    ['Escape', plain, {}, 'back'],
    ['j', field, {}, null],
    ['j', plain, { ctrlKey: true }, null],
    ['x', plain, {}, null],
  ])('%s', (key, target, modifiers, action) => {
    expect(caseKey({ key, target, metaKey: false, ctrlKey: false, altKey: false, ...modifiers })).toBe(action);
  });
});
