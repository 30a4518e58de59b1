// Matching a saved PDF with the paper it was fetched for, and where it is filed.
import { doisIn, hosts, pmidsIn, tidyDoi, titleWords, type ScholarlyHosts } from './identifiers';
import type { Destination } from './rows';

export type VerdictKind = 'match' | 'other' | 'unsure';
export type MatchedBy = 'doi' | 'pmid' | 'title' | null;

export interface Verdict {
  verdict: VerdictKind;
  by: MatchedBy;
  paperId: string | null;
}

export interface PaperRef {
  id: string;
  title: string;
  doi: string;
  pmid: string;
}

export const UNSURE: Verdict = Object.freeze({ verdict: 'unsure', by: null, paperId: null }) as Verdict;

/** Share of the expected title's distinct words found in the text; 0 for titles under four words. */
export function titleScore(title: string, text: string): number {
  const wanted = [...new Set(titleWords(title))];
  if (wanted.length < 4) return 0;
  const present = new Set(titleWords(text));
  return wanted.filter((w) => present.has(w)).length / wanted.length;
}

export function judge(text: string, expected: PaperRef, papers: readonly PaperRef[], h: ScholarlyHosts = hosts()): Verdict {
  const dois = new Set(doisIn(text, h));
  const pmids = new Set(pmidsIn(text));
  const doi = tidyDoi(expected.doi, h);
  if (doi && dois.has(doi)) return { verdict: 'match', by: 'doi', paperId: expected.id };
  const pmid = expected.pmid.trim();
  if (pmid && pmids.has(pmid)) return { verdict: 'match', by: 'pmid', paperId: expected.id };
  for (const paper of papers) {
    if (paper.id === expected.id) continue;
    const otherDoi = tidyDoi(paper.doi, h);
    if (otherDoi && dois.has(otherDoi)) return { verdict: 'other', by: 'doi', paperId: paper.id };
    const otherPmid = paper.pmid.trim();
    if (otherPmid && pmids.has(otherPmid)) return { verdict: 'other', by: 'pmid', paperId: paper.id };
  }
  if (dois.size === 0 && titleScore(expected.title, text) >= 0.85) return { verdict: 'match', by: 'title', paperId: expected.id };
  return UNSURE;
}

const BY_TEXT = { doi: 'DOI', pmid: 'PMID', title: 'title' } as const;

export function verdictText(v: Verdict): string {
  if (v.verdict === 'unsure' || v.by === null) return 'Could not confirm this is the right paper.';
  return v.verdict === 'match' ? `Matched by ${BY_TEXT[v.by]}.` : `This looks like a different paper (${BY_TEXT[v.by]}).`;
}

export type FilingPlan =
  | { do: 'none' }
  | { do: 'upload'; pdfId: string; monitorId: string; itemId: string }
  | { do: 'collect'; pdfId: string; name: string }
  | { do: 'merge'; pdfId: string; refId: string };

export function filingPlan(destination: Destination, pdfId: string, knownBefore: ReadonlySet<string> | null): FilingPlan {
  switch (destination.kind) {
    case 'monitor':
      return { do: 'upload', pdfId, monitorId: destination.monitorId, itemId: destination.itemId };
    case 'collection':
      return { do: 'collect', pdfId, name: destination.name };
    case 'library_ref':
      if (destination.refId === pdfId || knownBefore === null || knownBefore.has(pdfId)) return { do: 'none' };
      return { do: 'merge', pdfId, refId: destination.refId };
  }
}

/** True when two ticked entries are set for the same paper. */
export function hasClash(entries: ReadonlyArray<{ ticked: boolean; targetKey: string }>): boolean {
  const seen = new Set<string>();
  for (const e of entries) {
    if (!e.ticked) continue;
    if (seen.has(e.targetKey)) return true;
    seen.add(e.targetKey);
  }
  return false;
}

export function actionLabel(monitor: boolean, count: number): string {
  const verb = monitor ? 'Send' : 'File';
  return `${verb} ${count} ${count === 1 ? 'PDF' : 'PDFs'}`;
}

export function filedNote(count: number, collection: string, hint: string): string {
  const place = collection ? ` in “${collection}”` : '';
  return `${count} ${count === 1 ? 'PDF' : 'PDFs'} filed${place}.${hint ? ` ${hint}` : ''}`;
}
