// The outside links of a paper row. The addresses come from the service, which copies them from
// outside databases, so only absolute http(s) addresses become links.
import type { PaperRecord } from '../monitor-wording';

export interface PaperLink {
  label: 'PubMed' | 'PMC' | 'DOI';
  href: string;
}

export function webAddress(value: unknown): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  let url: URL;
  try {
    url = new URL(value.trim());
  } catch {
    return null;
  }
  return (url.protocol === 'https:' || url.protocol === 'http:') && url.hostname !== '' ? url.href : null;
}

export function paperLinks(paper: Pick<PaperRecord, 'links'>): PaperLink[] {
  const links = paper.links ?? {};
  const rows: Array<[PaperLink['label'], unknown]> = [
    ['PubMed', links.pubmed],
    ['PMC', links.pmc],
    ['DOI', links.doi],
  ];
  return rows.flatMap(([label, value]) => {
    const href = webAddress(value);
    return href ? [{ label, href }] : [];
  });
}
