// The drug-safety vocabulary shared by the check set-up, the check page and the monitors: the
// settings record with its defaults, normal form, validity and request form; every enumeration
// with the label and definition the pages show; and the pure functions that turn the service's
// records into what the views draw. No state of its own.

import type { CheckArticle } from './monitor-wording';
import type { ChartGroup } from '../../workspace';

export { monitorTitle } from './monitor-wording';

// ---- Settings ----

export type MarketCode = 'EU' | 'US' | 'UK' | 'CA' | 'JP' | 'AU';
export type RuleKind = 'question' | 'field';
export type RuleLevel = 'patient' | 'event';
export type RuleAction = 'interest' | 'review' | 'report_section' | 'tag';

export interface PvRule {
  id?: string;
  name: string;
  kind: RuleKind;
  level: RuleLevel;
  text: string;
  action: RuleAction;
}

export interface PvReference {
  expected_use: string;
  expected_reactions: string;
  use: 'fallback' | 'always';
}

export interface PvPolicies {
  causality: 'authors_attribute' | 'reasonable_possibility';
  silence: 'unknown' | 'no';
  carrier_blamed: 'not_suspected' | 'suspected';
}

export interface PvSettings {
  markets: string[];
  custom_checks: PvRule[];
  reference: PvReference;
  policies: PvPolicies;
  interest: { standard: string };
}

/** What a stored or half-filled settings record may hold. */
export interface StoredSettings {
  markets?: string[] | null;
  custom_checks?: PvRule[] | null;
  reference?: Partial<PvReference> | null;
  policies?: Partial<PvPolicies> | null;
  interest?: { standard?: string | null } | null;
}

export const DEFAULT_MARKETS: readonly MarketCode[] = Object.freeze(['EU', 'US']);
export const MAX_RULES = 10;
export const RULE_NAME_LIMIT = 80;
export const RULE_TEXT_LIMIT = 500;
export const REFERENCE_TEXT_LIMIT = 20_000;
export const STANDARD_TEXT_LIMIT = 2_000;

export const DEFAULT_REFERENCE: Readonly<PvReference> = Object.freeze({ expected_use: '', expected_reactions: '', use: 'fallback' });
export const DEFAULT_POLICIES: Readonly<PvPolicies> = Object.freeze({ causality: 'authors_attribute', silence: 'unknown', carrier_blamed: 'not_suspected' });

export function newRule(): PvRule {
  return { name: '', kind: 'question', level: 'patient', text: '', action: 'interest' };
}

export function defaultSettings(): PvSettings {
  return normaliseSettings(null);
}

/** Whatever a form starts from, with every part present. */
export function normaliseSettings(stored: StoredSettings | null | undefined): PvSettings {
  const s = stored ?? {};
  return {
    markets: Array.isArray(s.markets) ? [...s.markets] : [...DEFAULT_MARKETS],
    custom_checks: Array.isArray(s.custom_checks) ? s.custom_checks.map((r) => ({ ...r })) : [],
    reference: { ...DEFAULT_REFERENCE, ...(s.reference ?? {}) },
    policies: { ...DEFAULT_POLICIES, ...(s.policies ?? {}) },
    interest: { standard: s.interest?.standard ?? '' },
  };
}

const blank = (text: string | null | undefined) => (text ?? '').trim() === '';

export function settingsValid(stored: StoredSettings | null | undefined): boolean {
  const s = normaliseSettings(stored);
  return (
    s.markets.length > 0 &&
    s.custom_checks.every((r) => !blank(r.text)) &&
    s.reference.expected_use.length <= REFERENCE_TEXT_LIMIT &&
    s.reference.expected_reactions.length <= REFERENCE_TEXT_LIMIT &&
    s.interest.standard.length <= STANDARD_TEXT_LIMIT
  );
}

/** The name a rule is sent under: its own, else its text on one line, at most 80 characters. */
export function ruleName(rule: Pick<PvRule, 'name' | 'text'>): string {
  const own = (rule.name ?? '').trim();
  const base = own !== '' ? own : (rule.text ?? '').trim().replace(/\s+/g, ' ');
  return base.slice(0, RULE_NAME_LIMIT).trim();
}

export const policiesChanged = (p: PvPolicies) => (Object.keys(DEFAULT_POLICIES) as Array<keyof PvPolicies>).some((k) => p[k] !== DEFAULT_POLICIES[k]);

export interface SettingsRequest {
  markets: string[];
  custom_checks: PvRule[];
  reference?: PvReference;
  policies?: PvPolicies;
  interest?: { standard: string };
}

/** What is sent as `settings`: parts at their defaults stay out. */
export function settingsForRequest(stored: StoredSettings | null | undefined): SettingsRequest {
  const s = normaliseSettings(stored);
  const out: SettingsRequest = {
    markets: s.markets.length > 0 ? s.markets : [...DEFAULT_MARKETS],
    custom_checks: s.custom_checks.map((r) => ({ ...r, text: r.text.trim(), name: ruleName(r) })),
  };
  const { expected_use, expected_reactions, use } = s.reference;
  if (!blank(expected_use) || !blank(expected_reactions)) out.reference = { expected_use: expected_use.trim(), expected_reactions: expected_reactions.trim(), use };
  if (policiesChanged(s.policies)) out.policies = { ...s.policies };
  const standard = s.interest.standard.trim();
  if (standard !== '') out.interest = { standard };
  return out;
}

// ---- Enumerations ----

export interface Term<K extends string = string> {
  key: K;
  label: string;
  definition: string;
}

export type OutcomeKey = 'auto_flag' | 'review' | 'missing_evidence' | 'reject';

export const OUTCOMES: ReadonlyArray<Term<OutcomeKey> & { color: string }> = [
  {
    key: 'auto_flag',
    label: 'Reportable',
    definition: 'Valid case: identifiable patient, reporter, drug and adverse event, with the drug suspected.',
    color: 'var(--chart-pv-flag)',
  },
  { key: 'review', label: 'Needs your review', definition: 'The system could not decide; at least one point is uncertain.', color: 'var(--chart-pv-review)' },
  { key: 'missing_evidence', label: 'Missing information', definition: 'The article lacks details needed to decide.', color: 'var(--chart-pv-missing)' },
  { key: 'reject', label: 'Not a case', definition: 'At least one minimum criterion is clearly not met.', color: 'var(--chart-pv-reject)' },
];
const outcomeDefinition = (key: OutcomeKey) => OUTCOMES.find((o) => o.key === key)!.definition;

export const ROUTES: ReadonlyArray<Term<'valid_case' | 'EU_15_day' | 'US_15_day'>> = [
  { key: 'valid_case', label: 'Valid case (ICSR)', definition: 'Has an identifiable patient, reporter, drug and adverse event, with the drug suspected.' },
  { key: 'EU_15_day', label: 'EU expedited (15 days)', definition: 'Serious case; report to EudraVigilance within 15 days.' },
  { key: 'US_15_day', label: 'US 15-day Alert', definition: 'Serious and unexpected per the US label; report within 15 days.' },
];

export type QueueKey = 'needs_review' | 'to_report' | 'not_reportable';
export const QUEUES: ReadonlyArray<Term<QueueKey> & { description: string }> = [
  {
    key: 'needs_review',
    label: 'Needs your review',
    description: 'The system could not decide. Check each case.',
    definition: 'Cases where at least one point is uncertain or information is missing.',
  },
  { key: 'to_report', label: 'Reportable', description: 'Marked by the system. Change any that look wrong.', definition: outcomeDefinition('auto_flag') },
  { key: 'not_reportable', label: 'Not a case', description: 'Marked by the system. Change any that look wrong.', definition: outcomeDefinition('reject') },
];

export type ReviewStatus = 'todo' | 'report' | 'not_case' | 'follow_up';
export const REVIEW_STATUSES: ReadonlyArray<Term<ReviewStatus>> = [
  { key: 'todo', label: 'Needs your review', definition: outcomeDefinition('review') },
  { key: 'report', label: 'Reportable', definition: outcomeDefinition('auto_flag') },
  { key: 'not_case', label: 'Not a case', definition: outcomeDefinition('reject') },
  { key: 'follow_up', label: 'Needs follow-up', definition: 'Ask the reporter or source for the missing details.' },
];

export const LABEL_GROUPS: ReadonlyArray<Term> = [
  { key: 'basic_case_elements', label: 'Minimum case criteria', definition: 'What a report needs before it counts as a case.' },
  { key: 'seriousness', label: 'Seriousness (ICH E2A)', definition: "Met when any of the patient's events is serious by ICH E2A." },
  { key: 'expectedness', label: 'Expectedness (vs product label)', definition: 'Whether an event is missing from the product label.' },
  { key: 'special_situations', label: 'Special situations', definition: 'Exposures and uses that are reportable on their own.' },
  { key: 'calculated', label: 'Summary', definition: 'Worked out from the other labels and the reporting rules.' },
];

export type Answer = 'yes' | 'no' | 'unknown' | 'review';
export const ANSWERS: Readonly<Record<Answer, string>> = Object.freeze({ yes: 'Yes', no: 'No', unknown: 'Unknown', review: 'Needs your review' });

export function answerLabel(answer: string | null | undefined): string {
  return answer && answer in ANSWERS ? ANSWERS[answer as Answer] : 'Unknown';
}

export const SERIOUSNESS: ReadonlyArray<{ key: string; label: string }> = [
  { key: 'death', label: 'Death' },
  { key: 'life_threatening', label: 'Life-threatening' },
  { key: 'hospitalization', label: 'Hospitalization' },
  { key: 'disability', label: 'Disability' },
  { key: 'congenital_anomaly', label: 'Congenital anomaly' },
  { key: 'medically_important', label: 'Medically important' },
];
export const seriousnessLabel = (key: string) => SERIOUSNESS.find((s) => s.key === key)?.label ?? key;

export const MINIMUM_CRITERIA: ReadonlyArray<{ key: string; label: string }> = [
  { key: 'identifiable_patient', label: 'Patient' },
  { key: 'identifiable_reporter', label: 'Reporter' },
  { key: 'identifiable_target_product', label: 'Drug' },
  { key: 'identifiable_adverse_event', label: 'Adverse event' },
];

export const SPECIAL_SITUATIONS: ReadonlyArray<{ key: string; jurisdiction: string | null; label: string }> = [
  { key: 'pregnancy_exposure', jurisdiction: null, label: 'Pregnancy' },
  { key: 'breastfeeding_exposure', jurisdiction: null, label: 'Breastfeeding' },
  { key: 'medication_error', jurisdiction: null, label: 'Medication error' },
  { key: 'overdose', jurisdiction: null, label: 'Overdose' },
  { key: 'misuse', jurisdiction: null, label: 'Misuse' },
  { key: 'abuse', jurisdiction: null, label: 'Abuse' },
  { key: 'lack_of_efficacy', jurisdiction: null, label: 'Lack of efficacy' },
  { key: 'off_label_use', jurisdiction: 'US', label: 'Off-label (US)' },
  { key: 'off_label_use', jurisdiction: 'EU', label: 'Off-label (EU)' },
];

/** A label's key in filters, sections and titles. */
export function labelKey(labelId: string, jurisdiction?: string | null): string {
  return jurisdiction ? `${labelId}:${jurisdiction}` : labelId;
}

export const MARKETS: ReadonlyArray<{ code: MarketCode; label: string }> = [
  { code: 'EU', label: 'European Union' },
  { code: 'US', label: 'United States' },
  { code: 'UK', label: 'United Kingdom' },
  { code: 'CA', label: 'Canada' },
  { code: 'JP', label: 'Japan' },
  { code: 'AU', label: 'Australia' },
];

export function marketList(codes: readonly string[]): string {
  return codes.map((c) => MARKETS.find((m) => m.code === c)?.label ?? c).join(', ');
}

// ---- Records the service returns ----

export type CheckStatus = 'pending' | 'running' | 'complete' | 'failed';
export type Access = 'owner' | 'editor' | 'commenter' | 'viewer';

/** A check's article as the check page reads it: the monitor wording's article with a known status. */
export interface PvArticle extends CheckArticle {
  status: 'pending' | 'failed' | 'screened_out' | 'done';
}

export interface PvCheck {
  job_id: string;
  title?: string | null;
  drug?: string | null;
  status: CheckStatus;
  stage?: string | null;
  error?: string | null;
  access?: Access | null;
  share_count?: number | null;
  owner_email?: string | null;
  owner_name?: string | null;
  contains_phi?: boolean | null;
  created_at?: string | null;
  n_articles?: number | null;
  n_done?: number | null;
  n_patients?: number | null;
  n_positive?: number | null;
  monitor_id?: string | null;
  settings?: StoredSettings | null;
  articles?: PvArticle[] | null;
}

export interface PvHighlight {
  page?: number | null;
  boxes?: unknown[];
  [key: string]: unknown;
}

export interface PvCaseDetail {
  id: string;
  label?: string | null;
  patient_key: string;
  article_id?: string | null;
  pdf_available?: boolean | null;
  locations?: Array<{ passage_id: string; page?: number | null; text?: string | null; highlight?: PvHighlight | null }> | null;
  fields?: Array<{
    key: string;
    label?: string | null;
    value?: string | null;
    quote?: string | null;
    passage_id?: string | null;
    stated?: boolean | null;
    highlight?: PvHighlight | null;
  }> | null;
  events?: Array<{
    key: string;
    term?: string | null;
    onset?: string | null;
    outcome?: string | null;
    seriousness?: Record<string, string | null> | null;
    suspected?: string | null;
    no_label_us?: boolean | null;
    unexpected_us?: string | null;
    no_label_eu?: boolean | null;
    unexpected_eu?: string | null;
    quote?: string | null;
    passage_id?: string | null;
    stated?: boolean | null;
    highlight?: PvHighlight | null;
  }> | null;
  custom?: Array<{
    check_id: string;
    kind?: RuleKind | null;
    name?: string | null;
    reason?: string | null;
    answer?: string | null;
    value?: string | null;
    quote?: string | null;
    stated?: boolean | null;
    passage_id?: string | null;
    highlight?: PvHighlight | null;
  }> | null;
  decisions?: Array<{ entity_id: string; label_id: string; jurisdiction?: string | null; decision?: string | null }> | null;
  routes?: Record<string, { outcome?: string | null; reason_label?: string | null }> | null;
  [key: string]: unknown;
}

export interface PvRouteSummary {
  route: string;
  total: number;
  counts?: Partial<Record<OutcomeKey, number>> | null;
  reasons?: Array<{ reason?: string | null; label?: string | null; count: number }> | null;
  countries?: Array<{ country: string | null; count: number; from_affiliation?: boolean }> | null;
}

export interface PvLabelCounts {
  total_patients: number;
  groups: Array<{ group: string; title?: string | null; labels: Array<{ label_id: string; jurisdiction?: string | null; title: string; yes: number; review: number }> }>;
}

export interface StandardCriteria {
  groups: Array<{ group: string; title: string; labels: Array<{ label_id: string; title: string; definition?: string | null; guidance?: string | null }> }>;
  policies?: Array<{ key: string; title?: string | null; options: Array<{ value: string; label?: string | null; effect?: string | null; default?: boolean | null }> }>;
}

export interface LabelAvailability {
  available: boolean;
  markets?: string[] | null;
}

// ---- View functions ----

/** A status with who decided it. */
export function statusText(status: string, decidedBy: 'system' | 'reviewer' | null | undefined, reviewerName?: string | null): string {
  const label = REVIEW_STATUSES.find((s) => s.key === status)?.label ?? status;
  if (decidedBy === 'system') return `${label} · marked by system`;
  if (decidedBy === 'reviewer') return reviewerName ? `${label} · by ${reviewerName}` : `${label} · by reviewer`;
  return label;
}

/** One bar or dot group of the check's charts: the results charts' group. */
export type ChartEntry = ChartGroup;

export function outcomeGroups(summary: Pick<PvRouteSummary, 'counts'>): ChartEntry[] {
  return OUTCOMES.map((o) => ({ key: o.key, label: o.label, hint: o.definition, count: summary.counts?.[o.key] ?? 0, color: o.color })).filter((e) => e.count !== 0);
}

const MAX_REASON_BARS = 20;

export function reasonGroups(summary: Pick<PvRouteSummary, 'reasons'>): ChartEntry[] {
  // Array sort is stable, so equal counts keep the service's order.
  const sorted = [...(summary.reasons ?? [])].sort((a, b) => b.count - a.count);
  const shown = sorted.length > MAX_REASON_BARS ? sorted.slice(0, MAX_REASON_BARS - 1) : sorted;
  const entries: ChartEntry[] = shown.map((r, i) => ({
    key: r.reason ?? '__none',
    label: r.label ? r.label : 'Reason not recorded',
    count: r.count,
    color: `var(--chart-cat-${i + 1})`,
  }));
  if (sorted.length > MAX_REASON_BARS) {
    const rest = sorted.slice(MAX_REASON_BARS - 1).reduce((sum, r) => sum + r.count, 0);
    entries.push({ key: '__other', label: 'Other', count: rest, color: 'var(--color-text-muted)' });
  }
  return entries;
}

/** The cases of a route that are not Reportable. */
export const reasonsTotal = (summary: Pick<PvRouteSummary, 'total' | 'counts'>) => summary.total - (summary.counts?.auto_flag ?? 0);

export interface LabelSection {
  key: string;
  title: string;
  description: string | null;
  entries: ChartEntry[];
}

export function labelSections(counts: PvLabelCounts): LabelSection[] {
  return counts.groups.map((g) => {
    const known = LABEL_GROUPS.find((k) => k.key === g.group);
    return {
      key: g.group,
      title: known?.label ?? g.title ?? g.group,
      description: known?.definition ?? null,
      entries: g.labels.map((l, i) => ({
        key: labelKey(l.label_id, l.jurisdiction),
        label: l.title,
        count: l.yes,
        color: `var(--chart-cat-${(i % 20) + 1})`,
        ...(l.review > 0 ? { note: `+${l.review.toLocaleString('en-US')} need review` } : {}),
      })),
    };
  });
}

export function labelTitles(counts: PvLabelCounts): Map<string, string> {
  return new Map(counts.groups.flatMap((g) => g.labels.map((l) => [labelKey(l.label_id, l.jurisdiction), l.title] as const)));
}

export type Expected = 'yes' | 'no' | 'unknown' | 'review' | 'no_label' | string;

export interface CaseCardEvent {
  key: string;
  term: string;
  detail: string;
  serious: string[];
  suspected: string;
  expectedUs: Expected;
  expectedEu: Expected;
}

export interface CaseCard {
  reasonLabel: string | null;
  checks: Array<{ label: string; decision: string }>;
  events: CaseCardEvent[];
  special: string[];
}

function expected(noLabel: boolean | null | undefined, unexpected: string | null | undefined): Expected {
  if (noLabel === true) return 'no_label';
  if (unexpected === 'yes') return 'no';
  if (unexpected === 'no') return 'yes';
  return unexpected ?? 'unknown';
}

/** Expectedness as read: "No label" for a missing label, else the answer's label. */
export const expectedLabel = (value: Expected) => (value === 'no_label' ? 'No label' : answerLabel(value));

export function caseCard(detail: PvCaseDetail, route: string): CaseCard {
  const decisions = new Map((detail.decisions ?? []).map((d) => [`${d.entity_id}|${d.label_id}|${d.jurisdiction ?? ''}`, d.decision ?? null]));
  const decision = (entity: string, label: string, jurisdiction: string | null) => decisions.get(`${entity}|${label}|${jurisdiction ?? ''}`);
  const exposure = `${detail.patient_key}-X1`;
  return {
    reasonLabel: detail.routes?.[route]?.reason_label ?? null,
    checks: MINIMUM_CRITERIA.map((c) => ({ label: c.label, decision: decision(detail.patient_key, c.key, null) ?? 'unknown' })),
    events: (detail.events ?? []).map((e) => ({
      key: e.key,
      term: e.term ? e.term : 'Event',
      detail: [e.onset ? `Onset ${e.onset}` : null, e.outcome ? `Outcome ${e.outcome}` : null].filter(Boolean).join(' · '),
      serious: Object.entries(e.seriousness ?? {})
        .filter(([, v]) => v === 'yes')
        .map(([k]) => seriousnessLabel(k)),
      suspected: e.suspected ?? 'unknown',
      expectedUs: expected(e.no_label_us, e.unexpected_us),
      expectedEu: expected(e.no_label_eu, e.unexpected_eu),
    })),
    special: SPECIAL_SITUATIONS.filter((s) => decision(exposure, s.key, s.jurisdiction) === 'yes').map((s) => s.label),
  };
}

export interface EvidenceField {
  key: string;
  value: string;
  quote: string;
  page: number | null;
  quote_in_paper?: boolean;
}

export interface EvidenceModel {
  paper_id: string;
  document_id: string | null;
  study_key: string | null;
  title: string | null;
  reference: string;
  quote_stats: Record<string, never>;
  pdf_available: boolean;
  fields: Record<string, EvidenceField>;
  highlights: Record<string, PvHighlight>;
}

const factKey = (key: string) => (key.startsWith('f:') ? key : `f:${key}`);

export function evidenceModel(detail: PvCaseDetail, title?: string | null): EvidenceModel {
  const passagePage = new Map((detail.locations ?? []).map((l) => [l.passage_id, l.page ?? null]));
  const model: EvidenceModel = {
    paper_id: detail.id,
    document_id: detail.article_id ?? null,
    study_key: detail.label ?? null,
    title: title ?? null,
    reference: '',
    quote_stats: {},
    pdf_available: detail.pdf_available === true,
    fields: {},
    highlights: {},
  };
  const put = (key: string, value: string, quote: string, item: { highlight?: PvHighlight | null; passage_id?: string | null; stated?: boolean | null }) => {
    const page = item.highlight?.page ?? (item.passage_id ? (passagePage.get(item.passage_id) ?? null) : null);
    model.fields[key] = { key, value, quote, page: page ?? null, ...(typeof item.stated === 'boolean' ? { quote_in_paper: item.stated } : {}) };
    if (item.highlight) model.highlights[key] = item.highlight;
    else delete model.highlights[key];
  };
  for (const l of detail.locations ?? []) put(`loc:${l.passage_id}`, '', l.text ?? '', l);
  for (const f of detail.fields ?? []) put(factKey(f.key), f.value ?? '', f.quote ?? '', f);
  for (const e of detail.events ?? []) put(e.key, e.term ?? '', e.quote ?? '', e);
  for (const c of detail.custom ?? []) if (c.kind === 'field' && c.quote) put(`x:${c.check_id}`, c.value ?? '', c.quote, c);
  return model;
}

export function evidenceLabels(detail: PvCaseDetail): Record<string, string> {
  const out: Record<string, string> = {};
  for (const l of detail.locations ?? []) out[`loc:${l.passage_id}`] = `Passage ${l.passage_id}`;
  for (const f of detail.fields ?? []) out[factKey(f.key)] = f.label ?? f.key;
  for (const e of detail.events ?? []) out[e.key] = e.term ? e.term : 'Event';
  for (const c of detail.custom ?? []) if (c.kind === 'field') out[`x:${c.check_id}`] = c.name ?? '';
  return out;
}

const ATLAS_NAMES: ReadonlyArray<readonly [string, string]> = [
  ['United States', 'United States of America'],
  ['Democratic Republic of the Congo', 'Dem. Rep. Congo'],
  ['Dominican Republic', 'Dominican Rep.'],
  ['Central African Republic', 'Central African Rep.'],
  ['Equatorial Guinea', 'Eq. Guinea'],
  ['Bosnia and Herzegovina', 'Bosnia and Herz.'],
  ["Cote d'Ivoire", "Côte d'Ivoire"],
  ['South Sudan', 'S. Sudan'],
  ['Western Sahara', 'W. Sahara'],
  ['Solomon Islands', 'Solomon Is.'],
  ['North Macedonia', 'Macedonia'],
  ['Eswatini', 'eSwatini'],
];
const TO_ATLAS = new Map(ATLAS_NAMES);
const FROM_ATLAS = new Map(ATLAS_NAMES.map(([a, b]) => [b, a]));

export const toAtlasName = (name: string) => TO_ATLAS.get(name) ?? name;
export const fromAtlasName = (name: string) => FROM_ATLAS.get(name) ?? name;

/** The map shade 0 to 4 of a country's count. */
export function mapShade(count: number, maximum: number): number {
  if (count <= 0 || maximum <= 0) return 0;
  return Math.min(4, Math.max(1, Math.ceil((count / maximum) * 4)));
}
