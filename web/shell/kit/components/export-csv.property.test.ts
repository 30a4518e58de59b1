// Every CSV the app writes: any value read back by PapaParse is the value itself, or the value
// behind one apostrophe when it would start a formula; no cell read back starts one.
import fc from 'fast-check';
import Papa from 'papaparse';
import { describe, expect, it } from 'vitest';

import { checkProperty } from '../../../tests/property';

import { buildCsvText } from './export-csv';

const FORMULA_LEAD = /^[=+\-@\t\r]/;

// Any text, with what CSV and spreadsheets treat specially up front often enough to matter.
const cell = fc.oneof(
  fc.string({ unit: 'binary', maxLength: 40 }),
  fc.tuple(fc.constantFrom('=', '+', '-', '@', '\t', '\r', '"', ',', '\n', "'", ' ', '\uFEFF'), fc.string({ maxLength: 20 })).map(([lead, rest]) => lead + rest),
);

describe('CSV export', () => {
  it('reads back every value, guarded against formulas', () => {
    checkProperty(
      fc.property(
        // One column or no rows leave a lone line break that reads as one more empty row.
        fc.uniqueArray(cell, { minLength: 2, maxLength: 5 }),
        fc.array(fc.array(cell, { minLength: 5, maxLength: 5 }), { minLength: 1, maxLength: 5 }),
        fc.boolean(),
        (fields, cells, quoteAll) => {
          const rows = cells.map((values) => Object.fromEntries(fields.map((field, i) => [field, values[i]])));
          const parsed = Papa.parse<string[]>(buildCsvText(fields, rows, quoteAll), { delimiter: ',', newline: '\r\n' });
          expect(parsed.errors).toEqual([]);
          const expected = [fields, ...rows.map((row) => fields.map((field) => row[field] as string))];
          expect(parsed.data).toHaveLength(expected.length);
          parsed.data.forEach((line, r) => {
            line.forEach((text, c) => {
              const value = expected[r]![c]!;
              expect(text).toBe(FORMULA_LEAD.test(value) ? `'${value}` : value);
              expect(text).not.toMatch(FORMULA_LEAD);
            });
          });
        },
      ),
      { numRuns: 500 },
    );
  });
});
