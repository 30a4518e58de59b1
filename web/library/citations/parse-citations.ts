// Citation files read in the page: BibTeX and RIS through citation-js, CSV through PapaParse,
// PubMed NBIB through our own reader and CSL-JSON as it is. Every format becomes CSL-JSON style
// records first and one mapping turns them into references. This module is loaded on first use,
// so the parsers stay out of the page's own bundle.
import { Cite } from '@citation-js/core';
import '@citation-js/plugin-bibtex';
import '@citation-js/plugin-ris';
import Papa from 'papaparse';

import type { Reference } from '../../shell/kit/desktop/vault-commands';
import { referenceFromRecord, type CitationRecord } from './csl-reference';
import { readNbib } from './nbib';

export const CITATION_TEXT_LIMIT = 10_485_760;
export const CITATION_RECORD_LIMIT = 10_000;

export const TEXT_TOO_LONG = 'Citation files must be 10 MB or smaller.';
export const NOT_CSL_JSON = 'Choose a CSL-JSON export containing a list of references.';
export const CSV_NEEDS_TITLE = 'CSV needs a title column. Optional columns: authors, year, doi, abstract, journal, url.';
export const UNKNOWN_FORMAT = 'Choose a RIS, BibTeX (.bib), NBIB, CSV or CSL-JSON (.json) file.';
export const TOO_MANY_RECORDS = 'Import at most 10,000 references at a time. Split this export into smaller files.';
export const NO_TITLES = 'No references with a title were found. Nothing was imported.';

export interface CitationParse {
  references: Reference[];
  /** Records dropped for want of a title. */
  skipped: number;
}

function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return (dot === -1 ? fileName : fileName.slice(dot + 1)).toLowerCase();
}

function citeRecords(text: string, forceType: '@biblatex/text' | '@ris/file'): CitationRecord[] {
  return new Cite(text, { forceType }).data as CitationRecord[];
}

function cslRecords(text: string): CitationRecord[] {
  const value: unknown = JSON.parse(text);
  const isRecord = (element: unknown) => typeof element === 'object' && element !== null && !Array.isArray(element);
  if (!Array.isArray(value) || !value.every(isRecord)) throw new Error(NOT_CSL_JSON);
  return value as CitationRecord[];
}

function csvRecords(text: string): CitationRecord[] {
  const parsed = Papa.parse<Record<string, string>>(text, {
    header: true,
    skipEmptyLines: 'greedy',
    transformHeader: (name) => name.trim().toLowerCase(),
  });
  // A file of one column has no delimiter to detect; the comma PapaParse falls back to reads
  // it correctly, so that notice is no reason to refuse the file.
  const error = parsed.errors.find((e) => e.type !== 'Delimiter');
  if (error) throw new Error(`CSV: ${error.message}`);
  if (!(parsed.meta.fields ?? []).includes('title')) throw new Error(CSV_NEEDS_TITLE);
  return parsed.data;
}

// citation-js cannot read a starred command such as \enquote*{...} and then refuses the whole
// file. The star only changes typesetting, so it is dropped before the file is read.
const STARRED_COMMAND = /\\([A-Za-z]+)\*(?=\s*\{)/g;

export function withoutCommandStars(text: string): string {
  return text.replace(STARRED_COMMAND, '\\$1');
}

function recordsOf(extension: string, text: string): CitationRecord[] {
  switch (extension) {
    case 'bib':
      // The BibTeX reader's classic field table drops abstract and keywords; the same plugin's
      // biblatex table reads every classic file as well and keeps them.
      return citeRecords(withoutCommandStars(text), '@biblatex/text');
    case 'ris':
      return citeRecords(text, '@ris/file');
    case 'nbib':
      return readNbib(text) as unknown as CitationRecord[];
    case 'json':
      return cslRecords(text);
    case 'csv':
      return csvRecords(text);
    default:
      throw new Error(UNKNOWN_FORMAT);
  }
}

/** The references of a citation file, chosen by its extension; throws with a message for the user. */
export function parseCitations(fileName: string, text: string): CitationParse {
  if (text.length > CITATION_TEXT_LIMIT) throw new Error(TEXT_TOO_LONG);
  const body = text.startsWith('\uFEFF') ? text.slice(1) : text;
  const records = recordsOf(extensionOf(fileName), body);
  if (records.length > CITATION_RECORD_LIMIT) throw new Error(TOO_MANY_RECORDS);
  // A title that is only white space would be refused by the library and sink the whole batch.
  const references = records.map(referenceFromRecord).filter((reference) => reference.title.trim() !== '');
  if (references.length === 0) throw new Error(NO_TITLES);
  return { references, skipped: records.length - references.length };
}
