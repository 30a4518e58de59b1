// The page's own reading of identifiers in free text. The desktop normalises them again when it
// plans a run, so these only decide what the list shows and what is sent.
import { settings } from '../../shell/kit/settings';

export interface ScholarlyHosts {
  doiResolverHost: string;
  doiResolverAltHost: string;
  pubmedHost: string;
  ncbiDomain: string;
}

export const hosts = (): ScholarlyHosts => settings.scholarlyHosts;

const escapeRe = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const STRICT_DOI = /^10\.\d{4,9}\/\S+$/;
const OPENABLE_DOI = /^10\.\S+\/\S+$/;

export const isStrictDoi = (doi: string): boolean => STRICT_DOI.test(doi);

/** Lower-case DOI without a resolver address or "doi:" in front and without trailing punctuation. */
export function tidyDoi(raw: string, h: ScholarlyHosts = hosts()): string {
  const prefix = new RegExp(`^(?:https?://(?:${escapeRe(h.doiResolverHost)}|${escapeRe(h.doiResolverAltHost)})/|doi:\\s*)`, 'i');
  return raw
    .trim()
    .replace(prefix, '')
    .toLowerCase()
    .replace(/[.,;:)\]}>'"]+$/, '');
}

function unique(values: Iterable<string>): string[] {
  return [...new Set(values)];
}

export function doisIn(text: string, h: ScholarlyHosts = hosts()): string[] {
  const found: string[] = [];
  for (const match of text.matchAll(/\b10\.\d{4,9}\/[^\s"<>]+/g)) {
    const doi = tidyDoi(match[0], h);
    if (isStrictDoi(doi)) found.push(doi);
  }
  return unique(found);
}

export function pmidsIn(text: string): string[] {
  return unique([...text.matchAll(/PMID[:\s#]*(\d{5,9})\b/gi)].map((m) => m[1] ?? ''));
}

export interface Identifiers {
  doi: string;
  pmid: string;
  pmcid: string;
}

export function identifiersOf(text: string, h: ScholarlyHosts = hosts()): Identifiers {
  const doi = doisIn(text, h)[0] ?? '';
  const pmc = /\bPMC(\d{3,12})\b/i.exec(text);
  const pmcid = pmc ? `PMC${pmc[1] ?? ''}` : '';
  const patterns = [
    new RegExp(`${escapeRe(h.pubmedHost)}/(\\d{1,10})\\b`, 'i'),
    new RegExp(`${escapeRe(h.ncbiDomain)}/(?:[^\\s/]+/)*pubmed/(\\d{1,10})\\b`, 'i'),
    /PMID[:\s#]*(\d{1,10})\b/i,
    /^\s*(\d{5,10})\s*$/,
  ];
  let pmid = '';
  for (const pattern of patterns) {
    const m = pattern.exec(text);
    if (m) {
      pmid = m[1] ?? '';
      break;
    }
  }
  return { doi, pmid, pmcid };
}

/** True when the desktop can build an address for the paper. */
export function hasOpenableId(row: { doi: string; pmid: string; pmcid: string }): boolean {
  return OPENABLE_DOI.test(row.doi.trim()) || /^PMC\d+$/i.test(row.pmcid.trim()) || /^\d+$/.test(row.pmid.trim());
}

export function shortAuthors(authors: string): string {
  const parts = authors
    .split(/;|\r?\n|\band\b/i)
    .map((part) => part.trim())
    .filter(Boolean);
  if (parts.length === 0) return '';
  return parts.length === 1 ? (parts[0] ?? '') : `${parts[0] ?? ''} et al.`;
}

export function metaLine(parts: Array<string | null | undefined>): string {
  return parts
    .map((part) => (part ?? '').trim())
    .filter(Boolean)
    .join(' · ');
}

export function titleWords(text: string): string[] {
  return text
    .toLowerCase()
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .split(/[^a-z0-9]+/)
    .filter((word) => word.length > 2);
}

export interface LibraryTest {
  dois: Set<string>;
  titles: Set<string>;
}

/** What the library already holds a PDF for, by DOI and by titles of four words or more. */
export function libraryTest(items: ReadonlyArray<{ filename: string; doi: string; title: string }>, h: ScholarlyHosts = hosts()): LibraryTest {
  const dois = new Set<string>();
  const titles = new Set<string>();
  for (const item of items) {
    if (!item.filename) continue;
    const doi = tidyDoi(item.doi ?? '', h);
    if (doi) dois.add(doi);
    const words = titleWords(item.title ?? '');
    if (words.length >= 4) titles.add(words.join(' '));
  }
  return { dois, titles };
}

export function alreadyHas(test: LibraryTest, paper: { doi: string; title: string }, h: ScholarlyHosts = hosts()): boolean {
  const doi = tidyDoi(paper.doi, h);
  if (doi && test.dois.has(doi)) return true;
  const words = titleWords(paper.title);
  return words.length >= 4 && test.titles.has(words.join(' '));
}

export const UNSAFE_ID = 'This item cannot be opened: its id is not valid.';

/** A server id ready to stand in a path; an empty, "." or ".." id is refused before any request. */
export function pathId(id: string): string {
  if (id === '' || id === '.' || id === '..') throw new Error(UNSAFE_ID);
  return encodeURIComponent(id);
}
