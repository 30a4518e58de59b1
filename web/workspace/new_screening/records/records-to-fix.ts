// Which skipped records can be kept in a Library collection for fixing, and how they are stored.
import type { Reference } from '../../../shell/kit/desktop/vault-commands';
import { LIBRARY_NAME } from './library-source';
import { recordText, type SkippedRecord } from './record-set';

const LIBRARY_SOURCE = new RegExp(`^(Library: |${LIBRARY_NAME}(?: \\(\\d+\\))?$)`);

export function isFileSourced(record: SkippedRecord): boolean {
  return !LIBRARY_SOURCE.test(record.source_file);
}

export function fixableRecords(records: readonly SkippedRecord[]): SkippedRecord[] {
  return records.filter((r) => r.reason === 'missing_abstract' && recordText(r.title).trim() !== '' && isFileSourced(r));
}

export function toLibraryReferences(records: readonly SkippedRecord[]): Reference[] {
  return records.map((r) => ({
    title: recordText(r.title),
    authors: recordText(r.author),
    year: recordText(r.year),
    doi: recordText(r.doi),
    abstract_text: '',
    journal: recordText(r.journal),
    url: '',
    citation_json: JSON.stringify({ title: r.title, author: r.author, year: r.year, doi: r.doi, journal: r.journal, pmid: r.pmid, source_file: r.source_file }),
  }));
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "To fix: refs.ris (5 Jan)", in the user's own calendar day. */
export function fixCollectionName(first: SkippedRecord, today: Date = new Date()): string {
  return `To fix: ${first.source_file} (${today.getDate()} ${MONTHS[today.getMonth()]})`.slice(0, 200);
}

export interface FixOffer {
  savable: SkippedRecord[];
  others: number;
}

export function fixOffer(records: readonly SkippedRecord[]): FixOffer {
  const savable = fixableRecords(records);
  return { savable, others: records.filter(isFileSourced).length - savable.length };
}
