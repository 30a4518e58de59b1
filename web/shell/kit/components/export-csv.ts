// Every CSV the app writes goes through here: cells that a spreadsheet would run as a formula
// are defused, and files holding patient data get a neutral name and a warning first.
import { modals } from '@mantine/modals';
import Papa from 'papaparse';

import { saveDownload } from '../desktop/downloads';

export type CsvValue = string | number;
export type CsvRecord = Record<string, unknown>;

/** Leading characters a spreadsheet reads as the start of a formula. */
const FORMULA_LEAD = /^[=+\-@\t\r]/;

/** A text of any value: numbers stay numbers, nothing else is trusted to print itself. */
function cellValue(value: unknown): CsvValue {
  if (typeof value === 'string' || typeof value === 'number') return value;
  if (value === null || value === undefined) return '';
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? '' : value.toISOString();
  if (typeof value === 'object') {
    try {
      return JSON.stringify(value) ?? String(value);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

/** The value with an apostrophe put in front when it is a text a spreadsheet would run. */
export function escapeCsvCell(value: unknown): CsvValue {
  const cell = cellValue(value);
  return typeof cell === 'string' && FORMULA_LEAD.test(cell) ? `'${cell}` : cell;
}

export function escapeCsvRecord(record: CsvRecord): Record<string, CsvValue> {
  const out: Record<string, CsvValue> = {};
  for (const [key, value] of Object.entries(record)) out[key] = escapeCsvCell(value);
  return out;
}

const BOM = '\uFEFF';
export const CSV_TYPE = 'text/csv;charset=utf-8;';

/** The CSV text (without the byte-order mark) of rows in field order, every cell guarded. */
export function buildCsvText(fields: readonly string[], rows: readonly CsvRecord[], quoteAll = true): string {
  const header = fields.map((field) => escapeCsvCell(field));
  const data = rows.map((row) => fields.map((field) => escapeCsvCell(row[field])));
  return Papa.unparse({ fields: header as string[], data }, { quotes: quoteAll, newline: '\r\n' });
}

export function buildCsvBlob(fields: readonly string[], rows: readonly CsvRecord[]): Blob {
  return new Blob([BOM + buildCsvText(fields, rows)], { type: CSV_TYPE });
}

export function fileSlug(name: string): string {
  const slug = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  return slug === '' ? 'results' : slug;
}

/** The name to save under: a patient-data file never carries its own name out of the app. */
export function exportFileName(fileName: string, containsPhi: boolean, now: Date = new Date()): string {
  if (!containsPhi) return fileName;
  const dot = fileName.lastIndexOf('.');
  const extension = dot > 0 && dot < fileName.length - 1 ? fileName.slice(dot + 1) : 'csv';
  return `folvendrix-export-${now.toISOString().slice(0, 10)}.${extension}`;
}

/** True at once without patient data; else asks, and only "Download" says yes. */
export function confirmPhiDownload(containsPhi: boolean): Promise<boolean> {
  if (!containsPhi) return Promise.resolve(true);
  return new Promise((resolve) => {
    let settled = false;
    const answer = (value: boolean) => {
      if (settled) return;
      settled = true;
      resolve(value);
    };
    modals.openConfirmModal({
      title: 'Download file',
      centered: true,
      children: 'This file contains patient data. Store it somewhere secure.',
      labels: { confirm: 'Download', cancel: 'Cancel' },
      onConfirm: () => answer(true),
      onCancel: () => answer(false),
      onClose: () => answer(false),
    });
  });
}

export function downloadExport(blob: Blob, fileName: string, containsPhi: boolean): Promise<void> {
  return saveDownload(blob, exportFileName(fileName, containsPhi));
}

export interface DocumentScreeningRow {
  original_filename?: string | null;
  size_bytes?: number | null;
  screening_status?: string | null;
  decision?: string | null;
  reasoning?: string | null;
  error_message?: string | null;
  screened_at?: string | null;
  pdf_available?: boolean | null;
  delete_after?: string | null;
  found_ids?: { doi?: { value?: unknown } | null; pmid?: { value?: unknown } | null } | null;
}

const SCREENING_COLUMNS: [string, (row: DocumentScreeningRow) => unknown][] = [
  ['Filename', (row) => row.original_filename],
  ['Size Bytes', (row) => row.size_bytes],
  ['Screening Status', (row) => row.screening_status],
  ['Decision', (row) => row.decision],
  ['Reasoning', (row) => row.reasoning],
  ['Error', (row) => row.error_message],
  ['Screened At', (row) => row.screened_at],
  ['PDF Available', (row) => (row.pdf_available === true ? 'Yes' : 'No')],
  ['PDF Available Until', (row) => row.delete_after],
  ['DOI (found)', (row) => row.found_ids?.doi?.value],
  ['PMID (found)', (row) => row.found_ids?.pmid?.value],
];

export function documentScreeningCsv(rows: readonly DocumentScreeningRow[]): string {
  const fields = SCREENING_COLUMNS.map(([name]) => name);
  const records = rows.map((row) => Object.fromEntries(SCREENING_COLUMNS.map(([name, read]) => [name, read(row)])));
  return buildCsvText(fields, records, false);
}

export function exportDocumentScreeningCsv(rows: readonly DocumentScreeningRow[], baseName: string, containsPhi: boolean): Promise<void> {
  const blob = new Blob([BOM + documentScreeningCsv(rows)], { type: CSV_TYPE });
  return downloadExport(blob, `${baseName}.csv`, containsPhi);
}
