// Which request an export bucket makes and under which name its file is saved.
import { fileSlug } from '../../../shell/kit/components/export-csv';
import { retractionLabel } from '../../projects/jobs';
import type { PinnedRun, ResultPaper, Totals } from '../model/view-model';

export type ExportFormat = 'csv' | 'ris' | 'bib';
export type Bucket = 'include' | 'exclude' | 'all' | 'selected';

export const FORMATS: { value: ExportFormat; label: string }[] = [
  { value: 'csv', label: 'CSV' },
  { value: 'ris', label: 'RIS' },
  { value: 'bib', label: 'BibTeX' },
];

export type ExportPlan =
  | { kind: 'run'; runVersion: number; decision: string; fallbackName: string }
  | { kind: 'current'; decision: string; includeIds?: string[]; excludeIds?: string[]; fallbackName: string };

export interface PlanInput {
  bucket: Bucket;
  format: ExportFormat;
  reviewTitle: string | null | undefined;
  pinned: PinnedRun | null;
  usePinned: boolean;
  wholeReview: boolean;
  excludedIds: readonly string[];
  selectedIds: readonly string[];
}

export function exportPlan(input: PlanInput): ExportPlan {
  const slug = fileSlug(input.reviewTitle ?? '');
  const decision = input.bucket === 'selected' ? 'all' : input.bucket;
  if (input.usePinned && input.pinned) {
    const run = input.pinned.run_version;
    return { kind: 'run', runVersion: run, decision, fallbackName: `${slug}-run-${run}-${input.bucket}.${input.format}` };
  }
  const fallbackName = `${slug}-${input.bucket}.${input.format}`;
  if (input.bucket === 'selected') {
    if (input.wholeReview && input.excludedIds.length > 0) return { kind: 'current', decision, excludeIds: [...input.excludedIds], fallbackName };
    if (!input.wholeReview && input.selectedIds.length > 0) return { kind: 'current', decision, includeIds: [...input.selectedIds], fallbackName };
  }
  return { kind: 'current', decision, fallbackName };
}

export interface BucketButton {
  bucket: Bucket;
  label: string;
  tone: 'ok' | 'bad' | 'neutral' | 'info';
  disabled: boolean;
}

export function bucketButtons(totals: Totals, pinned: PinnedRun | null, usePinned: boolean, selected: number): BucketButton[] {
  const counts = usePinned && pinned ? pinned.totals : totals;
  const n = (v: number) => v.toLocaleString('en-US');
  return [
    { bucket: 'include', label: `Included (${n(counts.included)})`, tone: 'ok', disabled: counts.included === 0 },
    { bucket: 'exclude', label: `Excluded (${n(counts.excluded)})`, tone: 'bad', disabled: counts.excluded === 0 },
    { bucket: 'all', label: `All (${n(counts.all)})`, tone: 'neutral', disabled: counts.all === 0 },
    { bucket: 'selected', label: `Selected (${n(selected)})`, tone: 'info', disabled: selected === 0 || (usePinned && pinned !== null) },
  ];
}

export const TITLE = 'Title';
export const ABSTRACT = 'Abstract';
export const DECISION = 'Decision';
export const MAIN_REASON = 'Main reason';
export const REASONING = 'Reasoning';
export const SHOWN_COLUMNS = [TITLE, DECISION, MAIN_REASON, REASONING] as const;

export function titleCell(paper: ResultPaper): string {
  const title = paper.title ?? '';
  return paper.retraction ? `[${retractionLabel(paper.retraction.kind ?? '')}] ${title}` : title;
}

export function tableRow(paper: ResultPaper): Record<string, unknown> {
  return {
    __id: String(paper.id),
    [TITLE]: titleCell(paper),
    [ABSTRACT]: paper.abstract ?? '',
    [DECISION]: paper.decision ?? '',
    [MAIN_REASON]: paper.auto_label ?? '',
    [REASONING]: paper.reasoning ?? '',
  };
}

const SOURCE_NAMES: Record<string, string> = { pubmed: 'PubMed', crossref: 'Crossref' };

/** The popover's head line and identifier lines, or null when nothing was found. */
export function foundIdsLines(found: ResultPaper['found_ids']): { head: string; lines: string[] } | null {
  if (!found) return null;
  const entries = (
    [
      ['DOI', found.doi],
      ['PMID', found.pmid],
    ] as const
  ).filter(([, id]) => id && id.value);
  if (entries.length === 0) return null;
  const sources = [...new Set(entries.map(([, id]) => id!.source).filter((s): s is string => typeof s === 'string' && s !== ''))].map((s) => SOURCE_NAMES[s] ?? s);
  return {
    head: `ID found by title match · ${sources.join(', ')}`,
    lines: entries.map(([name, id]) => `${name} (found): ${id!.value}`),
  };
}
