import { describe, expect, it } from 'vitest';

import {
  type ExtractedValue,
  calculatedInfo,
  dotClass,
  evidenceBadges,
  evidenceOf,
  fieldLabel,
  fieldHint,
  isNotReported,
  notesSentence,
  quoteSnippet,
  valueVariants,
  type ExtractionPaper,
  type Highlight,
} from './evidence';

const val = (over: Partial<ExtractedValue> = {}): ExtractedValue => ({
  value: '5',
  quote: '',
  page: null,
  source_type: 'text',
  quote_in_paper: true,
  ...over,
});

const paperWith = (v: ExtractedValue, hl?: Highlight, extra: Partial<ExtractionPaper> = {}): ExtractionPaper => ({
  paper_id: 'p1',
  fields: { f: v },
  highlights: hl ? { f: hl } : {},
  ...extra,
});

const box: Highlight = { page: 3, rects: [[10, 10, 50, 20]] };

describe('evidenceOf', () => {
  it.each([
    ['NR, empty quote, rects', val({ value: 'NR' }), box, { kind: 'nr', page: null }],
    ['NR with a quote', val({ value: 'NR', quote: 'not reported here' }), box, { kind: 'located', page: 3 }],
    ['N/A and -', val({ value: '-' }), undefined, { kind: 'nr', page: null }],
    ['status nr', val({ quote: 'x' }), { status: 'nr', page: 2, rects: [[1, 1, 2, 2]] }, { kind: 'nr', page: null }],
    ['weak rects', val({ quote: 'q' }), { ...box, weak: true }, { kind: 'weak', page: 3 }],
    ['page only highlight', val({ quote: 'q' }), { page: 4, rects: [] }, { kind: 'page-only', page: 4 }],
    ['value page 12a', val({ quote: 'q', page: '12a' }), undefined, { kind: 'page-only', page: 12 }],
    ['value page x', val({ quote: 'q', page: 'x' }), undefined, { kind: 'page-only', page: null }],
    ['nothing', val({ quote: 'q' }), undefined, { kind: 'none', page: null }],
  ])('%s', (_name, v, hl, expected) => {
    expect(evidenceOf(paperWith(v, hl as Highlight | undefined), 'f')).toMatchObject(expected);
  });

  it('takes the service evidence map as it comes before the value page', () => {
    const p = paperWith(val({ quote: 'q', page: 9 }), undefined, { evidence: { f: { kind: 'table', page: 2 } } });
    expect(evidenceOf(p, 'f')).toEqual({ kind: 'table', page: 2, highlight: null });
  });

  it('keeps the highlight only when boxed', () => {
    expect(evidenceOf(paperWith(val({ quote: 'q' }), box), 'f').highlight).toBe(box);
  });
});

describe('isNotReported', () => {
  it.each([
    ['', '', true],
    ['NR', ' ', true],
    ['NA', '', true],
    ['nr', '', true],
    ['n/a', '', true],
    ['Na', '', true],
    [' - ', '', true],
    ['--', '', false],
    ['NRx', '', false],
    ['none', '', false],
    ['12', '', false],
    ['NR', 'quote', false],
  ])('value %j quote %j', (value, quote, expected) => {
    expect(isNotReported(val({ value, quote }))).toBe(expected);
  });
});

describe('value matching', () => {
  it.each([
    ['12.50', ['12.50', '12.5']],
    ['3.0', ['3.0', '3']],
    ['0.0', ['0.0', '0']],
    ['12', ['12']],
    ['  ', []],
  ])('variants of %j', (v, expected) => {
    expect(valueVariants(v)).toEqual(expected);
  });

  it.each([
    ['Ratio = 2/10 in controls. Other data', '2', 'Ratio = 2/10 in controls'],
    ['The 2019 cohort was used', '2', ''],
    ['Summed as 4 + 3; total 7', '3', 'Summed as 4 + 3'],
    ['Value 22/30 was read', '2', ''],
    ['Mean 12.5 calculated from table 2. Next', '12.50', 'Mean 12.5 calculated from table 2'],
  ])('notes %j for value %j', (notes, value, expected) => {
    expect(notesSentence(notes, value)).toBe(expected);
  });
});

describe('calculatedInfo and badges', () => {
  const retransition: ExtractionPaper = {
    paper_id: 'p2',
    fields: {
      retransition_percent: val({ value: '7', quote: 'of those who switched', source_type: 'derived' }),
      retransitioned_n: val({ value: '14' }),
      retransition_denominator_n: val({ value: '200' }),
    },
  };

  it('builds the percent formula from the count fields', () => {
    const v = retransition.fields!.retransition_percent;
    const info = calculatedInfo(retransition, 'retransition_percent', v, null);
    expect(info).toMatchObject({ kind: 'derived', formula: '14 / 200 = 7%', how: '14 / 200 = 7%' });
    expect(info!.chip).toBe('Retransition percent = 14 / 200 = 7%  (may not be selectable as text)');
    expect(evidenceBadges(retransition, 'retransition_percent', v).map((b) => b.label)).toEqual(['not located', 'calculated']);
  });

  it.each([
    ['figure value printed in its quote', val({ value: '12.4', quote: 'mean was 12.4 s', source_type: 'figure' }), null, null],
    ['figure value not in quote', val({ value: '12.4', quote: 'see Figure 2', source_type: 'figure', figure_id: 'Fig 2' }), null, 'digitized'],
    ['highlight says digitized', val({ value: '9', quote: 'nine' }), { digitized: true }, 'digitized'],
    ['plain text value', val({ value: '9', quote: 'nine' }), null, null],
  ] as const)('%s', (_n, v, hl, kind) => {
    const info = calculatedInfo(paperWith(v), 'f', v, hl as Highlight | null);
    expect(info?.kind ?? null).toBe(kind);
  });

  it('explains a figure reading with its id and a value-less chip', () => {
    const v = val({ value: '', quote: 'Figure 2', source_type: 'figure', figure_id: 'Fig 2' });
    const info = calculatedInfo(paperWith(v), 'f', v, null)!;
    expect(info.how).toBe('Read from the outlined figure (Fig 2).');
    expect(info.chip).toBe('f = value may not be selectable as text. Calculated from this source');
  });

  it('uses notes that mention a calculation when the number is not in the quote', () => {
    const v = val({ value: '31', quote: 'Table 3' });
    const p: ExtractionPaper = { paper_id: 'p', fields: { f: v, extraction_notes: val({ value: 'Weighted mean = 31 over arms; rest' }) } };
    expect(calculatedInfo(p, 'f', v, null)).toMatchObject({ kind: 'derived', how: 'Weighted mean = 31 over arms' });
  });

  it('orders the kind, calculated and unverified badges and picks the dot', () => {
    const v = val({ value: '5', quote: 'q', quote_in_paper: false, source_type: 'derived' });
    const p = paperWith(v, box);
    expect(evidenceBadges(p, 'f', v).map((b) => [b.label, b.color])).toEqual([
      ['located', 'green'],
      ['calculated', 'blue'],
      ['quote unverified', 'red'],
    ]);
    expect(dotClass(p, 'f')).toBe('dot-bad');
  });

  it.each([
    [val({ quote: 'q' }), box, 'dot-ok'],
    [val({ quote: 'q' }), { ...box, weak: true }, 'dot-weak'],
    [val({ quote: 'q', page: 2 }), undefined, 'dot-weak'],
    [val({ value: 'NR' }), undefined, 'dot-none'],
  ])('dot %#', (v, hl, expected) => {
    expect(dotClass(paperWith(v, hl), 'f')).toBe(expected);
  });
});

describe('labels and snippets', () => {
  it('prefers the manifest map, then the built-in, then the key', () => {
    expect(fieldLabel('dr_a', { dr_a: 'Mine' })).toBe('Mine');
    expect(fieldLabel('dr_a')).toBe('DR_A (standardized discrimination ratio)');
    expect(fieldLabel('mean_age_years')).toBe('mean age years');
    expect(fieldLabel('constructor')).toBe('constructor');
    expect(fieldHint('dr_formula')).toBe('');
    expect(fieldHint('x', { x: 'why' })).toBe('why');
  });

  it.each([
    ['', 10, ''],
    ['  a \n b  ', 10, '"a b"'],
    ['abcdefghijk', 5, '"abcd..."'],
    ['abcde', 5, '"abcde"'],
  ])('snippet of %j at %i', (quote, max, expected) => {
    expect(quoteSnippet(val({ quote }), max)).toBe(expected);
  });
});
