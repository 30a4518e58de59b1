// The reader of PubMed's citation-manager export (NBIB): tagged lines, indented continuations,
// blank lines between records. Nothing else is accepted, so a wrong file fails at its first
// stray line instead of importing noise.

export const NOT_NBIB = 'This is not a PubMed NBIB export. Export citations using PubMed’s citation manager format.';

/** One PubMed record, keys in the order they are stored in the citation record. */
export interface NbibRecord {
  title: string;
  author: string[];
  year: string;
  abstract: string;
  journal: string;
  PMID: string;
  DOI: string;
  volume: string;
  issue: string;
  page: string;
  /** Every tag of the record with its values, in order of appearance. */
  source_fields: Record<string, string[]>;
}

// The value runs to the end of the line whatever it holds (a pasted abstract may carry U+2028).
const FIELD_LINE = /^([A-Z0-9]{2,4}) *- ?([\s\S]*)$/;
const CONTINUATION = /^\s+\S/;
const DOI_MARKER = /\s*\[doi\]/i;

function joined(fields: Map<string, string[]>, tag: string): string {
  return (fields.get(tag) ?? []).join(' ');
}

function firstDoi(fields: Map<string, string[]>): string {
  for (const value of [...(fields.get('AID') ?? []), ...(fields.get('LID') ?? [])]) {
    if (DOI_MARKER.test(value)) return value.replace(DOI_MARKER, '');
  }
  return '';
}

function toRecord(fields: Map<string, string[]>): NbibRecord {
  const authors = fields.get('FAU') ?? fields.get('AU') ?? [];
  return {
    title: joined(fields, 'TI'),
    author: [...authors],
    year: /[0-9]{4}/.exec(joined(fields, 'DP'))?.[0] ?? '',
    abstract: joined(fields, 'AB'),
    journal: joined(fields, 'JT') || joined(fields, 'TA'),
    PMID: joined(fields, 'PMID'),
    DOI: firstDoi(fields),
    volume: joined(fields, 'VI'),
    issue: joined(fields, 'IP'),
    page: joined(fields, 'PG'),
    source_fields: Object.fromEntries(fields),
  };
}

/** The records of an NBIB text; throws NOT_NBIB at the first line that fits no rule. */
export function readNbib(text: string): NbibRecord[] {
  const records: NbibRecord[] = [];
  let fields = new Map<string, string[]>();
  let tag = '';

  const finish = () => {
    if (fields.size === 0) return;
    records.push(toRecord(fields));
    fields = new Map();
    tag = '';
  };

  for (const line of text.split(/\r?\n/)) {
    const field = FIELD_LINE.exec(line);
    if (field) {
      const [, name = '', value = ''] = field;
      // Exports without blank lines still start each record with its PMID.
      if (name === 'PMID' && fields.has('PMID')) finish();
      tag = name;
      const values = fields.get(name);
      if (values) values.push(value);
      else fields.set(name, [value]);
    } else if (tag !== '' && CONTINUATION.test(line)) {
      const values = fields.get(tag)!;
      values[values.length - 1] += ` ${line.trim()}`;
    } else if (line.trim() === '') {
      finish();
    } else {
      throw new Error(NOT_NBIB);
    }
  }
  finish();
  return records;
}
