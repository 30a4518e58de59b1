import { afterEach, describe, expect, it } from 'vitest';

import { ApiError } from '../../shell/kit/api/client';
import { fakeService } from '../../tests/fake-service';
import {
  caseCard,
  caseListPath,
  evidenceLabels,
  evidenceModel,
  expectedLabel,
  fromAtlasName,
  getCheck,
  labelSections,
  mapShade,
  newRule,
  normaliseSettings,
  outcomeGroups,
  quickSearchBody,
  reasonGroups,
  reasonsTotal,
  settingsForRequest,
  settingsValid,
  statusText,
  toAtlasName,
  type PvCaseDetail,
} from './pv-model';

describe('settings', () => {
  it('without markets is invalid, yet asks for the default markets', () => {
    const s = { ...normaliseSettings(null), markets: [] };
    expect(settingsValid(s)).toBe(false);
    expect(settingsForRequest(s).markets).toEqual(['EU', 'US']);
  });

  it.each([
    ['a blank rule', { custom_checks: [{ ...newRule(), text: '  \n ' }] }, false],
    ['a rule with text', { custom_checks: [{ ...newRule(), text: 'Any pregnancy' }] }, true],
    ['expected use at its limit', { reference: { expected_use: 'x'.repeat(20_000) } }, true],
    ['expected reactions over its limit', { reference: { expected_reactions: 'x'.repeat(20_001) } }, false],
    ['a standard over its limit', { interest: { standard: 'x'.repeat(2_001) } }, false],
  ])('%s: valid %s', (_name, stored, valid) => {
    expect(settingsValid(stored as never)).toBe(valid);
  });

  it('names a rule by its own name, else by its text on one line, at most 80 characters', () => {
    const rules = [
      { ...newRule(), name: '  Pregnancy  ', text: 'Any pregnancy exposure' },
      { ...newRule(), text: '  Any   pregnancy\n\n  exposure\t here ' },
      { ...newRule(), text: 'word '.repeat(20) },
    ];
    const sent = settingsForRequest({ custom_checks: rules }).custom_checks;
    expect(sent.map((r) => r.name)).toEqual(['Pregnancy', 'Any pregnancy exposure here', 'word '.repeat(16).trim()]);
    expect(sent[2]!.name.length).toBeLessThanOrEqual(80);
    expect(sent[2]!.name.endsWith(' ')).toBe(false);
    expect(sent[1]!.text).toBe('Any   pregnancy\n\n  exposure\t here');
    expect(sent[1]).toMatchObject({ kind: 'question', level: 'patient', action: 'interest' });
  });

  it('leaves out the parts at their defaults and sends all policies once one changes', () => {
    expect(settingsForRequest(null)).toEqual({ markets: ['EU', 'US'], custom_checks: [] });
    const changed = settingsForRequest({ policies: { silence: 'no' }, reference: { expected_use: ' Adults ', use: 'always' }, interest: { standard: '  Serious liver events ' } });
    expect(changed.policies).toEqual({ causality: 'authors_attribute', silence: 'no', carrier_blamed: 'not_suspected' });
    expect(changed.reference).toEqual({ expected_use: 'Adults', expected_reactions: '', use: 'always' });
    expect(changed.interest).toEqual({ standard: 'Serious liver events' });
    expect(settingsForRequest({ reference: { expected_use: '   ' }, interest: { standard: '  ' } })).toEqual({ markets: ['EU', 'US'], custom_checks: [] });
  });

  it('overlays stored parts on the defaults', () => {
    expect(normaliseSettings({ markets: ['JP'], policies: { causality: 'reasonable_possibility' } })).toEqual({
      markets: ['JP'],
      custom_checks: [],
      reference: { expected_use: '', expected_reactions: '', use: 'fallback' },
      policies: { causality: 'reasonable_possibility', silence: 'unknown', carrier_blamed: 'not_suspected' },
      interest: { standard: '' },
    });
  });
});

describe('view functions', () => {
  const reasons = (n: number) => Array.from({ length: n }, (_, i) => ({ reason: `r${i}`, label: `Reason ${i}`, count: 100 - i }));

  it.each([
    [20, 20, null],
    [21, 20, { key: '__other', label: 'Other', count: 81 + 80 }],
  ])('%i reasons give %i bars', (n, bars, last) => {
    const groups = reasonGroups({ reasons: reasons(n) });
    expect(groups).toHaveLength(bars);
    if (last) expect(groups[19]).toMatchObject({ ...last, color: 'var(--color-text-muted)' });
    else expect(groups[19]).toMatchObject({ key: 'r19', color: 'var(--chart-cat-20)' });
  });

  it('sorts reasons by count, keeps ties in order and names missing ones', () => {
    const groups = reasonGroups({
      reasons: [
        { reason: 'a', label: 'A', count: 1 },
        { reason: null, label: '', count: 5 },
        { reason: 'b', label: 'B', count: 1 },
      ],
    });
    expect(groups.map((g) => [g.key, g.label])).toEqual([
      ['__none', 'Reason not recorded'],
      ['a', 'A'],
      ['b', 'B'],
    ]);
    expect(reasonsTotal({ total: 12, counts: { auto_flag: 5 } })).toBe(7);
    expect(outcomeGroups({ counts: { reject: 2, auto_flag: 1, review: 0 } }).map((g) => g.label)).toEqual(['Reportable', 'Not a case']);
  });

  it.each([
    ['system', null, 'Reportable · marked by system'],
    ['reviewer', 'Ana', 'Reportable · by Ana'],
    ['reviewer', null, 'Reportable · by reviewer'],
    [null, 'Ana', 'Reportable'],
  ] as const)('statusText decided by %s (%s)', (who, name, text) => {
    expect(statusText('report', who, name)).toBe(text);
  });

  const detail: PvCaseDetail = {
    id: 'p1',
    label: 'Patient 1',
    patient_key: 'P1',
    article_id: 'a1',
    pdf_available: true,
    decisions: [
      { entity_id: 'P1', label_id: 'identifiable_patient', decision: 'yes' },
      { entity_id: 'P1-X1', label_id: 'pregnancy_exposure', decision: 'yes' },
      { entity_id: 'P1-X1', label_id: 'off_label_use', decision: 'yes' },
      { entity_id: 'P1-X1', label_id: 'off_label_use', jurisdiction: 'EU', decision: 'yes' },
      { entity_id: 'P1-X1', label_id: 'overdose', decision: 'no' },
    ],
    events: [
      {
        key: 'e1',
        term: 'Rash',
        onset: 'day 3',
        seriousness: { hospitalization: 'yes', death: 'no', odd_key: 'yes' },
        no_label_eu: true,
        unexpected_eu: 'yes',
        unexpected_us: 'review',
      },
      { key: 'e2', term: '', outcome: 'recovered', unexpected_us: 'yes' },
    ],
    routes: { valid_case: { outcome: 'auto_flag', reason_label: 'All criteria met' } },
    locations: [{ passage_id: 'p7', page: 3, text: 'She developed a rash.' }],
    fields: [{ key: 'f:age', label: 'Age', value: '34', quote: '34-year-old', passage_id: 'p7', stated: false }],
    custom: [
      { check_id: 'c1', kind: 'field', name: 'ALT value', value: '120', quote: 'ALT 120', highlight: { page: 5, boxes: [] } },
      { check_id: 'c2', kind: 'question', name: 'Pregnancy', answer: 'yes', quote: 'pregnant' },
    ],
  };

  it('builds the case card: criteria, events, special situations with their jurisdictions', () => {
    const card = caseCard(detail, 'valid_case');
    expect(card.reasonLabel).toBe('All criteria met');
    expect(card.checks).toEqual([
      { label: 'Patient', decision: 'yes' },
      { label: 'Reporter', decision: 'unknown' },
      { label: 'Drug', decision: 'unknown' },
      { label: 'Adverse event', decision: 'unknown' },
    ]);
    expect(card.special).toEqual(['Pregnancy', 'Off-label (EU)']);
    const [rash, second] = card.events;
    expect(rash).toMatchObject({ term: 'Rash', detail: 'Onset day 3', serious: ['Hospitalization', 'odd_key'], suspected: 'unknown' });
    expect(expectedLabel(rash!.expectedEu)).toBe('No label');
    expect(expectedLabel(rash!.expectedUs)).toBe('Needs your review');
    expect(second).toMatchObject({ term: 'Event', detail: 'Outcome recovered', expectedUs: 'no', expectedEu: 'unknown' });
  });

  it('builds the evidence model with pages from highlights or passages', () => {
    const model = evidenceModel(detail, 'A paper');
    expect(Object.keys(model.fields)).toEqual(['loc:p7', 'f:age', 'e1', 'e2', 'x:c1']);
    expect(model.fields['f:age']).toEqual({ key: 'f:age', value: '34', quote: '34-year-old', page: 3, quote_in_paper: false });
    expect(model.fields['x:c1']!.page).toBe(5);
    expect(model.highlights).toEqual({ 'x:c1': { page: 5, boxes: [] } });
    expect(model).toMatchObject({ paper_id: 'p1', document_id: 'a1', study_key: 'Patient 1', title: 'A paper', pdf_available: true });
    expect(evidenceLabels(detail)).toEqual({ 'loc:p7': 'Passage p7', 'f:age': 'Age', e1: 'Rash', e2: 'Event', 'x:c1': 'ALT value' });
  });

  it('keys labels with their jurisdiction and notes the ones to review', () => {
    const [section] = labelSections({
      total_patients: 3,
      groups: [{ group: 'special_situations', title: 'ignored', labels: [{ label_id: 'off_label_use', jurisdiction: 'US', title: 'Off-label (US)', yes: 2, review: 1200 }] }],
    });
    expect(section).toMatchObject({ title: 'Special situations', description: 'Exposures and uses that are reportable on their own.' });
    expect(section!.entries[0]).toMatchObject({ key: 'off_label_use:US', count: 2, note: '+1,200 need review' });
  });

  it.each([
    [1, 400, 1],
    [101, 400, 2],
    [400, 400, 4],
    [0, 400, 0],
    [5, 0, 0],
  ])('mapShade(%i, %i) is %i', (count, max, shade) => {
    expect(mapShade(count, max)).toBe(shade);
  });

  it('maps country names both ways and leaves others alone', () => {
    expect(toAtlasName('United States')).toBe('United States of America');
    expect(fromAtlasName('eSwatini')).toBe('Eswatini');
    expect(toAtlasName('France')).toBe('France');
  });
});

describe('calls', () => {
  afterEach(() => undefined);

  it('puts the case list filters in order after the route, leaving out empty ones', () => {
    expect(caseListPath('j 1', { interest: 'yes', q: 'liver & kidney', queue: 'to_report', sort: 'due', country: '' })).toBe(
      'pv/jobs/j%201/patients?route=valid_case&queue=to_report&q=liver+%26+kidney&sort=due&interest=yes',
    );
  });

  it.each(['', '.', '..'])('refuses the id %j before any request', async (id) => {
    const api = fakeService({});
    await expect(getCheck('t', id)).rejects.toBeInstanceOf(ApiError);
    expect(api.sent).toHaveLength(0);
  });

  it('sends an id holding a slash as one path segment', async () => {
    const api = fakeService({ 'GET pv/jobs/a%2Fb': { job_id: 'a/b', status: 'pending' } });
    await getCheck('t', 'a/b');
    expect(api.sent[0]!.endpoint).toBe('pv/jobs/a%2Fb');
  });

  it('trims and cuts the quick search body', () => {
    expect(quickSearchBody({ drug: '  ', focus: ` ${'f'.repeat(600)} `, aliases: Array.from({ length: 12 }, () => 'a'.repeat(90)), sources: ['pubmed'] })).toEqual({
      focus: 'f'.repeat(500),
      aliases: Array.from({ length: 10 }, () => 'a'.repeat(80)),
      sources: ['pubmed'],
    });
    expect(quickSearchBody({ drug: ' Adalimumab ', aliases: [], sources: [] })).toEqual({ drug: 'Adalimumab', sources: [] });
  });
});
