// Pure parts of the report view: statistics, the audit line, the evidence search and the matrix's
// fields and cells.
import type { MarkerStatus } from '../../../workspace';
import { stageMarkerOf, type StageKey } from '../../../workspace';
import { plural, type ExtractionState } from '../records';
import { fieldLabel, studyLabel, type ExtractionPaper } from '../../../shell/kit/evidence';

export interface Audit {
  spans?: number;
  ok?: number;
  general?: number;
  spans_flagged?: number;
  unknown_paper?: number;
}

export interface EvidenceStats {
  located?: number;
  attempted?: number;
  cite_spans?: number;
  cite_ok?: number;
  cite_general?: number;
  cite_flagged?: number;
}

export interface ReportManifest {
  papers: ExtractionPaper[];
  audit?: Audit | null;
  title?: string | null;
  generated_at?: string | null;
  run_version?: number | null;
  report_html?: string | null;
  field_labels?: Record<string, string> | null;
  field_hints?: Record<string, string> | null;
}

export type ReportState = ExtractionState & { evidence_stats?: EvidenceStats | null };

const n = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function reportTitle(state: Pick<ReportState, 'form' | 'job'>, manifest: ReportManifest | null): string {
  return manifest?.title || state.form?.review_title || state.job.data_extraction_job?.review_title || 'Data extraction';
}

export const percentText = (part: number, whole: number): string => (whole > 0 ? `${Math.round((100 * part) / whole)}%` : '—');

export interface ReportStats {
  papers: number;
  located: number;
  attempted: number;
  quoteOk: number;
  quoteTotal: number;
  citations: { total: number; anchored: number; general: number; flagged: number };
  failed: number;
}

export function reportStats(state: ReportState, manifest: ReportManifest | null): ReportStats {
  const ev = state.evidence_stats ?? {};
  const papers = manifest?.papers ?? [];
  let quoteOk = 0;
  let quoteTotal = 0;
  for (const p of papers) {
    quoteOk += n(p.quote_stats?.quote_ok);
    quoteTotal += n(p.quote_stats?.quote_ok) + n(p.quote_stats?.quote_missing);
  }
  const audit = manifest?.audit ?? null;
  return {
    papers: papers.length,
    located: n(ev.located),
    attempted: n(ev.attempted),
    quoteOk,
    quoteTotal,
    citations: {
      total: audit?.spans ?? n(ev.cite_spans),
      anchored: audit?.ok ?? n(ev.cite_ok),
      general: audit?.general ?? n(ev.cite_general),
      flagged: audit ? n(audit.spans_flagged) + n(audit.unknown_paper) : n(ev.cite_flagged),
    },
    failed: state.documents.filter((d) => d.status === 'failed').length,
  };
}

export function flaggedTone(c: ReportStats['citations']): 'good' | 'warn' | 'neutral' {
  if (c.total <= 0) return 'neutral';
  return c.flagged > 0 ? 'warn' : 'good';
}

export interface EvidenceRow {
  paperId: string;
  study: string;
  field: string;
  value: string;
  quote: string;
}

const str = (v: unknown): string => (v === null || v === undefined ? '' : String(v));

export function evidenceRows(papers: readonly ExtractionPaper[]): EvidenceRow[] {
  const rows: EvidenceRow[] = [];
  for (const p of papers) {
    for (const [field, v] of Object.entries(p.fields ?? {})) {
      rows.push({ paperId: p.paper_id, study: studyLabel(p), field, value: str(v?.value), quote: str(v?.quote) });
    }
  }
  return rows;
}

export const SEARCH_LIMIT = 40;

export function searchEvidence(rows: readonly EvidenceRow[], query: string, labels?: Record<string, string> | null): EvidenceRow[] | null {
  const q = query.trim().toLowerCase();
  if (q.length < 2) return null;
  const out: EvidenceRow[] = [];
  for (const r of rows) {
    const hay = `${r.field} ${fieldLabel(r.field, labels)} ${r.value} ${r.quote}`.toLowerCase();
    if (hay.includes(q)) {
      out.push(r);
      if (out.length >= SEARCH_LIMIT) break;
    }
  }
  return out;
}

const pairKey = (paper: string, field: string): string => JSON.stringify([paper, field]);

export function unverifiedPairs(papers: readonly ExtractionPaper[]): Set<string> {
  const out = new Set<string>();
  for (const p of papers) {
    for (const [field, v] of Object.entries(p.fields ?? {})) if (v?.quote_in_paper === false) out.add(pairKey(p.paper_id, field));
  }
  return out;
}

export const isUnverified = (pairs: Set<string>, paper: string, field: string): boolean => pairs.has(pairKey(paper, field));

/** Citations of the report whose value's quote was not found verbatim. */
export function unverifiedCiteCount(html: string, pairs: Set<string>): number {
  if (!html || pairs.size === 0) return 0;
  const doc = new DOMParser().parseFromString(html, 'text/html');
  let count = 0;
  doc.querySelectorAll('span.cite').forEach((el) => {
    if (isUnverified(pairs, el.getAttribute('data-paper') ?? '', el.getAttribute('data-field') ?? '')) count += 1;
  });
  return count;
}

export function auditLine(audit: Audit | null | undefined, unverified: number): string | null {
  if (!audit || typeof audit.spans !== 'number') return null;
  const parts = [`${n(audit.ok)} anchored to a value`];
  if (n(audit.general) > 0) parts.push(`${n(audit.general)} cite the paper generally`);
  const flagged = n(audit.spans_flagged) + n(audit.unknown_paper);
  parts.push(flagged > 0 ? `${flagged} flagged · dotted underline` : 'none flagged');
  if (unverified > 0) parts.push(`${unverified} unverified quote · orange underline`);
  return `${audit.spans} citations · ${parts.join(' · ')}`;
}

export function fieldOrder(papers: readonly ExtractionPaper[]): string[] {
  const seen = new Set<string>();
  for (const p of papers) for (const k of Object.keys(p.fields ?? {})) seen.add(k);
  return [...seen];
}

export function cellText(v: { value?: unknown; source_type?: string | null } | null | undefined): { full: string; shown: string } {
  const raw = str(v?.value);
  const full = v?.source_type === 'figure' && /\d/.test(raw) ? `≈ ${raw}` : raw;
  return { full, shown: full.length > 46 ? `${full.slice(0, 45)}…` : full };
}

export function matrixFields(papers: readonly ExtractionPaper[], labels: Record<string, string> | null | undefined, filter: string): string[] {
  const q = filter.trim().toLowerCase();
  const all = fieldOrder(papers);
  if (!q) return all;
  return all.filter(
    (k) => k.toLowerCase().includes(q) || fieldLabel(k, labels).toLowerCase().includes(q) || papers.some((p) => str(p.fields?.[k]?.value).toLowerCase().includes(q)),
  );
}

export const paperHeading = (p: ExtractionPaper, index: number): string => p.study_key || `P${index + 1}`;

/** What the report's stage strip knows on its own, before any stage list of the project. */
export function reportStages(
  state: Pick<ReportState, 'source' | 'job'>,
  paperCount: number,
): { markers: Partial<Record<StageKey, MarkerStatus>>; hints: Partial<Record<StageKey, string>> } {
  const source = state.source;
  return {
    markers: {
      abstracts: source ? 'done' : 'todo',
      full_text: source?.misaligned ? 'sync' : source ? 'done' : 'todo',
      extraction: stageMarkerOf(state.job),
    },
    hints: { extraction: `${paperCount} ${plural(paperCount, 'paper')} extracted` },
  };
}

/** The run log's counts: finished papers as extracted, failed ones as failed, all as the total. */
export function runLogCounts(documents: readonly { status: string }[]): { total: number; included: number; excluded: number; workloadReduction: null } {
  return {
    total: documents.length,
    included: documents.filter((d) => d.status === 'complete').length,
    excluded: documents.filter((d) => d.status === 'failed').length,
    workloadReduction: null,
  };
}
