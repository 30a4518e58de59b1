// Search Assist's rules: the request, the breadth gauge's headline, change and advice.
import { formatCount } from './discovery-model';

export const DATABASES = [
  'PubMed/MEDLINE',
  'Embase',
  'Cochrane CENTRAL',
  'Web of Science',
  'Scopus',
  'CINAHL',
  'PsycINFO',
  'IEEE Xplore',
  'ACM Digital Library',
  'Compendex',
  'Google Scholar',
  'ProQuest Dissertations & Theses',
  'medRxiv/arXiv',
];
export const MAX_STRINGS = 10;
export type Refine = 'narrow' | 'broaden' | 'adjust';

export interface Block {
  label: string;
  query: string;
  count: number | null;
}
export interface SearchAssistResult {
  interpreted_question?: string;
  validation?: Array<{ severity: string; database: string; message: string }>;
  baseline?: { count: number | null; error?: string | null } | null;
  pubmed?: { count: number | null; error?: string | null; unresolved?: string[]; blocks?: Block[] } | null;
  critique?: string | null;
  concepts?: Array<{ concept: string; controlled_terms?: string[]; free_text_terms?: string[] }>;
  databases?: Array<{ database: string; query: string; notes?: string }>;
  [key: string]: unknown;
}
export interface PreviousCounts {
  pubmed: number | null;
  baseline: number | null;
}

export const canGenerate = (question: string, busy: boolean) => !busy && question.trim().length >= 10;

export function assistBody(
  form: { question: string; strings: readonly string[]; databases: readonly string[]; target: number | null; note: string },
  refine?: { kind: Refine; previous: SearchAssistResult },
): Record<string, unknown> {
  const body: Record<string, unknown> = {
    research_question: form.question.trim(),
    existing_search_strings: [...form.strings],
    databases: [...form.databases],
    target_results: form.target,
  };
  if (refine) {
    body.refine = refine.kind;
    body.previous_result = refine.previous;
    if (form.note.trim() !== '') body.refine_instruction = form.note.trim();
  }
  return body;
}

export const countsOf = (r: SearchAssistResult): PreviousCounts => ({
  pubmed: typeof r.pubmed?.count === 'number' ? r.pubmed.count : null,
  baseline: typeof r.baseline?.count === 'number' ? r.baseline.count : null,
});

export interface Gauge {
  source: 'pubmed' | 'baseline';
  count: number | null;
  label: string;
  hint: string;
  change: number | null;
  advice: string | null;
  adviceCount: number | null;
  blocks: Block[] | null;
}

export function gauge(r: SearchAssistResult, target: number | null, previous: PreviousCounts | null): Gauge {
  const pubmed = r.pubmed && !r.pubmed.error && typeof r.pubmed.count === 'number' ? r.pubmed.count : null;
  const baseline = typeof r.baseline?.count === 'number' ? r.baseline.count : null;
  const useBaseline = pubmed === null && r.baseline !== null && r.baseline !== undefined;
  const source = useBaseline ? 'baseline' : 'pubmed';
  const count = useBaseline ? baseline : pubmed;
  const hint =
    count !== null
      ? useBaseline
        ? 'All disciplines · title, abstract & full text'
        : 'Your exact query · with MeSH'
      : useBaseline
        ? r.baseline?.error || 'No hit count available'
        : r.pubmed?.error || 'PubMed is not part of this strategy';
  const before = previous ? previous[source] : null;
  const change = count !== null && before !== null && count !== before ? count - before : null;
  const adviceCount = pubmed ?? baseline;
  let advice: string | null = null;
  if (target !== null && adviceCount !== null) {
    const t = formatCount(target);
    if (adviceCount > 2 * target) advice = `Target is ~${t} — try Narrow.`;
    else if (adviceCount < target / 2) advice = `Target is ~${t} — try Broaden.`;
    else advice = `Close to your target of ~${t}.`;
  }
  const counted = (r.pubmed?.blocks ?? []).filter((b) => typeof b.count === 'number');
  return {
    source,
    count,
    label: useBaseline ? 'works' : 'in PubMed',
    hint,
    change,
    advice,
    adviceCount,
    blocks: counted.length >= 2 ? (r.pubmed?.blocks ?? []) : null,
  };
}

export function blockWidth(count: number | null, blocks: readonly Block[]): number {
  const largest = Math.max(1, ...blocks.map((b) => b.count ?? 0));
  return ((count ?? 0) / largest) * 100;
}

export function refineFailure(kind: Refine | null): string {
  return kind ? `Couldn't ${kind} the strategy. Your previous result is unchanged.` : "Couldn't generate a search strategy. Please try again.";
}

export function databasesDescription(chosen: number): string {
  if (chosen === 0) return 'Leave empty and the ones that suit your question are chosen for you.';
  return `Only these ${chosen === 1 ? 'will be' : `${chosen} will be`} used.`;
}
