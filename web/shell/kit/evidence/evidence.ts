// How well each extracted value is backed by its PDF. The report pane, the PDF viewer, the matrix
// and the field table all read these rules, so they always agree on a value's standing.
/** One extracted value with where it came from in its paper. */
export interface ExtractedValue {
  value: string;
  quote: string;
  page: string | number | null;
  source_type: string | null;
  quote_in_paper: boolean;
  figure_id?: string | null;
}

export type Rect = [number, number, number, number];

export interface Highlight {
  status?: string | null;
  page?: number | null;
  rects?: Rect[] | null;
  weak?: boolean | null;
  context_rects?: Rect[] | null;
  num_rects?: Rect[] | null;
  fig_rect?: Rect | null;
  digitized?: boolean | null;
  derived?: boolean | null;
}

export interface PaperReference {
  authors?: string[] | null;
  year?: number | string | null;
  journal?: string | null;
  doi?: string | null;
}

export interface ExtractionPaper {
  paper_id: string;
  document_id?: string | null;
  study_key?: string | null;
  title?: string | null;
  pdf_available?: boolean;
  reference?: PaperReference | null;
  fields?: Record<string, ExtractedValue> | null;
  highlights?: Record<string, Highlight> | null;
  evidence?: Record<string, { kind: string; page?: number | null }> | null;
  quote_stats?: { quote_ok?: number; quote_missing?: number } | null;
}

export type EvidenceKind = 'located' | 'weak' | 'page-only' | 'nr' | 'none' | string;

export interface Evidence {
  kind: EvidenceKind;
  page: number | null;
  highlight: Highlight | null;
}

export interface CalculatedInfo {
  kind: 'derived' | 'digitized';
  chip: string;
  formula: string;
  how: string;
  figureId: string;
  quoteShown: string;
  value: string;
}

export type DotClass = 'dot-ok' | 'dot-weak' | 'dot-bad' | 'dot-none';
export type BadgeColor = 'green' | 'yellow' | 'grey' | 'blue' | 'red';

export interface Badge {
  label: string;
  color: BadgeColor;
  hint: string;
}

const BUILT_IN: Record<string, { label: string; hint?: string }> = {
  sem_reported: {
    label: 'SEM (standard error of the mean)',
    hint: 'Precision of the group-mean discrimination ratio, not the spread of individual animals.',
  },
  sem_a: { label: 'SEM on the DR_A scale', hint: 'The reported SEM converted onto the same 0-centered DR_A scale.' },
  dr_reported: {
    label: "Discrimination ratio (authors' scale)",
    hint: 'Control-group preference for the novel pairing, as the paper reported it.',
  },
  dr_a: {
    label: 'DR_A (standardized discrimination ratio)',
    hint: 'DR rewritten as (time on novel − time on familiar) / total exploration. 0 = no preference.',
  },
  dr_formula: { label: 'Discrimination-ratio formula' },
  retransition_percent: {
    label: 'Retransition percent',
    hint: '100 × (patients who returned to the originator) / (patients who transitioned).',
  },
  retransitioned_n: {
    label: 'Patients who retransitioned (n)',
    hint: 'Count of unique transitioned patients who later returned to the originator.',
  },
  retransition_denominator_n: { label: 'Retransition denominator (n)' },
};

export const DOT_LEGEND: ReadonlyArray<{ dot: DotClass; label: string }> = [
  { dot: 'dot-ok', label: 'located' },
  { dot: 'dot-weak', label: 'approximate or page only' },
  { dot: 'dot-bad', label: 'quote unverified' },
  { dot: 'dot-none', label: 'not reported or not located' },
];

const own = <T>(map: Record<string, T> | null | undefined, key: string): T | undefined => (map && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined);

export function fieldLabel(key: string, labels?: Record<string, string> | null): string {
  return own(labels, key) || own(BUILT_IN, key)?.label || String(key).replace(/_/g, ' ');
}

export function fieldHint(key: string, hints?: Record<string, string> | null): string {
  return own(hints, key) || own(BUILT_IN, key)?.hint || '';
}

const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const squashSpace = (s: string): string => s.replace(/\s+/g, ' ').trim();

export function isNotReported(value: ExtractedValue | null | undefined): boolean {
  if (!value) return false;
  if (text(value.quote).trim() !== '') return false;
  const v = text(value.value).trim();
  return v === '' || /^(NR|N\/A|NA|-)$/i.test(v);
}

function leadingPage(page: unknown): number | null {
  const m = /^\s*(\d+)/.exec(text(page));
  return m ? Number(m[1]) : null;
}

export function evidenceOf(paper: ExtractionPaper | null | undefined, key: string): Evidence {
  const value = own(paper?.fields, key);
  const hl = own(paper?.highlights, key) ?? null;
  if (hl?.status === 'nr' || isNotReported(value)) return { kind: 'nr', page: null, highlight: null };
  if (hl && Array.isArray(hl.rects) && hl.rects.length > 0) {
    return { kind: hl.weak ? 'weak' : 'located', page: hl.page ?? null, highlight: hl };
  }
  if (hl && typeof hl.page === 'number') return { kind: 'page-only', page: hl.page, highlight: null };
  const ev = own(paper?.evidence, key);
  if (ev) return { kind: ev.kind, page: ev.page ?? null, highlight: null };
  if (value && value.page !== null && value.page !== undefined && text(value.page) !== '') {
    return { kind: 'page-only', page: leadingPage(value.page), highlight: null };
  }
  return { kind: 'none', page: null, highlight: null };
}

/** The value as it may be printed: 12.50 also reads as 12.5, 3.0 as 3. */
export function valueVariants(raw: unknown): string[] {
  const v = text(raw).trim();
  if (!v) return [];
  const out = [v];
  if (/^-?\d+\.\d+$/.test(v)) {
    const short = v.replace(/0+$/, '').replace(/\.$/, '');
    if (short && short !== v) out.push(short);
  }
  return out;
}

function numberAnchored(value: ExtractedValue, hl: Highlight | null): boolean {
  if (hl && Array.isArray(hl.num_rects) && hl.num_rects.length > 0) return true;
  const quote = text(value.quote);
  return valueVariants(value.value).some((v) => v.length >= 2 && quote.includes(v));
}

const escapeRe = (s: string): string => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The sentence of the extractor's notes that speaks about this value, if any. */
export function notesSentence(notes: unknown, rawValue: unknown): string {
  const n = squashSpace(text(notes));
  const v = text(rawValue).trim();
  if (!n || !v) return '';
  const sentences = n
    .split(/;|\.(?=\s|$)/)
    .map((s) => s.trim())
    .filter(Boolean);
  if (/^\d{1,2}$/.test(v)) {
    const num = escapeRe(v);
    const re = new RegExp(`(?<![\\d.])${num}\\s*[/=]|[=+]\\s*${num}(?!\\d|\\.\\d)`);
    return sentences.find((s) => re.test(s)) ?? '';
  }
  const variants = valueVariants(v);
  return sentences.find((s) => variants.some((x) => s.includes(x))) ?? '';
}

export function percentFormula(paper: ExtractionPaper | null | undefined, key: string): string {
  if (!key.endsWith('_percent')) return '';
  const base = key.slice(0, -'_percent'.length);
  const fields = paper?.fields ?? {};
  const pick = (keys: string[]): string => {
    for (const k of keys) {
      const v = text(own(fields, k)?.value).trim();
      if (v) return v;
    }
    return '';
  };
  const num = pick([`${base}ed_n`, `${base}_n`, `${base}d_n`]);
  const den = pick([`${base}_denominator_n`, `${base}_denom_n`]);
  const value = text(own(fields, key)?.value).trim();
  return num && den ? `${num} / ${den} = ${value}%` : '';
}

export function calculatedInfo(
  paper: ExtractionPaper | null | undefined,
  key: string,
  value: ExtractedValue | null | undefined,
  hl: Highlight | null | undefined,
): CalculatedInfo | null {
  if (!paper || !value) return null;
  const h = hl ?? null;
  const source = text(value.source_type).toLowerCase();
  const anchored = numberAnchored(value, h);
  const sentence = notesSentence(own(paper.fields, 'extraction_notes')?.value, value.value);
  let kind: CalculatedInfo['kind'] | null = null;
  if (source === 'derived' || h?.derived) kind = 'derived';
  else if (h?.digitized || (source === 'figure' && !anchored)) kind = 'digitized';
  else if (!anchored && /calculat|summed as|weighted mean|digitiz/i.test(sentence)) kind = 'derived';
  if (!kind) return null;
  const v = text(value.value).trim();
  const formula = percentFormula(paper, key);
  const figureId = text(value.figure_id);
  const how = formula || sentence || `Read from the outlined figure${figureId ? ` (${figureId})` : ''}.`;
  const q = squashSpace(text(value.quote));
  const quoteShown = q.length > 200 ? `${q.slice(0, 199)}...` : q;
  const label = fieldLabel(key);
  const chip = formula ? `${label} = ${formula}  (may not be selectable as text)` : `${label} = ${v || 'value'} may not be selectable as text. Calculated from this source`;
  return { kind, chip, formula, how, figureId, quoteShown, value: v };
}

export function quoteSnippet(value: ExtractedValue | null | undefined, max: number): string {
  const q = squashSpace(text(value?.quote));
  if (!q) return '';
  return `"${q.length > max ? `${q.slice(0, max - 1)}...` : q}"`;
}

export function dotClass(paper: ExtractionPaper | null | undefined, key: string): DotClass {
  if (own(paper?.fields, key)?.quote_in_paper === false) return 'dot-bad';
  const { kind } = evidenceOf(paper, key);
  if (kind === 'located') return 'dot-ok';
  if (kind === 'weak' || kind === 'page-only') return 'dot-weak';
  return 'dot-none';
}

const KIND_BADGES: Record<string, Badge> = {
  located: { label: 'located', color: 'green', hint: 'The quoted passage was found and boxed in the PDF.' },
  weak: { label: 'approx', color: 'yellow', hint: 'Only part of the quote matched, so the box is approximate.' },
  'page-only': { label: 'page only', color: 'grey', hint: 'We know the page but could not box the passage.' },
  nr: { label: 'not reported', color: 'grey', hint: 'The study does not report this field.' },
};
const NOT_LOCATED: Badge = { label: 'not located', color: 'grey', hint: 'The quote could not be found in this PDF.' };

export function evidenceBadges(paper: ExtractionPaper | null | undefined, key: string, value: ExtractedValue | null | undefined): Badge[] {
  const ev = evidenceOf(paper, key);
  const badges = [own(KIND_BADGES, ev.kind) ?? NOT_LOCATED];
  if (calculatedInfo(paper, key, value, ev.highlight)) {
    badges.push({
      label: 'calculated',
      color: 'blue',
      hint: 'This number may not be selectable as text; it was read from a figure or calculated.',
    });
  }
  if (value?.quote_in_paper === false) {
    badges.push({ label: 'quote unverified', color: 'red', hint: 'The supporting quote was not found verbatim in the paper.' });
  }
  return badges;
}

/** Study label used by pickers, searches and headers. */
export const studyLabel = (p: Pick<ExtractionPaper, 'study_key' | 'title' | 'paper_id'>): string => p.study_key || p.title || p.paper_id;
