// One mapping from a CSL-JSON style record (whatever format it was read from) to the eight
// text fields the library stores.
import type { Reference } from '../../shell/kit/desktop/vault-commands';

export type CitationRecord = Record<string, unknown>;

/** A text or a number as trimmed text; anything else is empty. */
export function plainValue(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number') return String(value).trim();
  return '';
}

const MARKUP_TAG = /<\/?(?:i|b|span|sup|sub)(?:\s[^>]*)?>/gi;
const ENTITIES: ReadonlyArray<readonly [string, string]> = [
  ['&amp;', '&'],
  ['&lt;', '<'],
  ['&gt;', '>'],
  ['&quot;', '"'],
  ['&#39;', "'"],
];

/**
 * A plain value without the inline markup exports put into titles and abstracts. Tags go first
 * and entities after, so a tag that was written with entities stays as readable text.
 */
export function cleanedValue(value: unknown): string {
  let text = plainValue(value).replace(MARKUP_TAG, '');
  for (const [entity, character] of ENTITIES) text = text.replaceAll(entity, character);
  return text;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function authorText(author: unknown): string {
  if (typeof author === 'string') return author;
  if (typeof author !== 'object' || author === null) return '';
  const person = author as Record<string, unknown>;
  const literal = plainValue(person.literal);
  if (literal !== '') return literal;
  return [plainValue(person.family), plainValue(person.given)].filter((part) => part !== '').join(', ');
}

function authorsOf(record: CitationRecord): string {
  if (Array.isArray(record.author)) return record.author.map(authorText).join('; ');
  return plainValue(record.authors) || plainValue(record.author);
}

function yearOf(record: CitationRecord): string {
  const issued = record.issued;
  if (isObject(issued)) {
    const parts = issued['date-parts'];
    if (Array.isArray(parts) && Array.isArray(parts[0])) return plainValue(parts[0][0]);
  }
  return plainValue(record.year);
}

/** The record as the library's reference; the record itself travels along as citation_json. */
export function referenceFromRecord(record: CitationRecord): Reference {
  // The parser's own bookkeeping (the whole source text, for BibTeX and RIS) is no metadata.
  const { _graph: _parseHistory, ...kept } = record;
  return {
    title: cleanedValue(record.title),
    authors: authorsOf(record),
    year: yearOf(record),
    doi: plainValue(record.DOI) || plainValue(record.doi),
    abstract_text: cleanedValue(record.abstract),
    journal: cleanedValue(record['container-title']) || cleanedValue(record.journal),
    url: plainValue(record.URL) || plainValue(record.url),
    citation_json: JSON.stringify(kept),
  };
}
