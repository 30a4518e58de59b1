// The result exports with any values: RIS read back by bibutils gives each title exactly as the
// writer's one-line form of it, BibTeX keeps one record per paper with its fields apart (and
// plain titles unchanged), and no CSV cell starts a formula.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import fc from 'fast-check';

import { csvCell, resultsBib, resultsRis, risValue } from '../lib/routes/results-files.mjs';
import { checkProperty } from './property.mjs';

const dir = mkdtempSync(join(tmpdir(), 'results-property-'));
after(() => rmSync(dir, { recursive: true, force: true }));

function readWith(tool, text, ext) {
  const file = join(dir, `export.${ext}`);
  writeFileSync(file, text);
  return execFileSync(tool, [file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
}

const unescapeXml = (text) =>
  text.replace(/&(lt|gt|quot|apos|amp);/g, (_, name) => ({ lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' })[name]);
// The title of each top-level record, in order.
const titles = (xml) => [...xml.matchAll(/^ {4}<titleInfo>\n {8}<title>([^<]*)<\/title>/gm)].map((m) => unescapeXml(m[1]));
const records = (xml) => (xml.match(/<mods ID=/g) ?? []).length;

// Text an export must survive: breaks of every kind, braces, TeX and XML specials, tags,
// formula leads and letters beyond ASCII, around ordinary words.
const tricky = fc.constantFrom('\r\n', '\n', '\r', '\u2028', '\u0085', '{', '}', '\\', '&', '<', '"', '%', '#', '@', '=', '+', '-', 'ER  - ', 'TY  - ', 'TI  - ', '},', 'title = {', '\u00e9', '\u4e2d');
const value = fc.array(fc.oneof(tricky, fc.stringMatching(/^[A-Za-z0-9]{1,8}$/), fc.constant(' ')), { minLength: 1, maxLength: 12 }).map((parts) => parts.join(''));
const paper = fc.record({ title: value, authors: fc.array(value, { maxLength: 3 }), year: fc.integer({ min: 1900, max: 2100 }), abstract: value, journal: value });
// Titles whose TeX reading is their own text.
const plainTitle = fc.array(fc.stringMatching(/^[A-Za-z0-9]{1,8}$/), { minLength: 1, maxLength: 6 }).map((words) => words.join(' '));

describe('result exports with any values', () => {
  test('RIS titles read back as written, one record per paper', () => {
    checkProperty(
      fc.property(fc.array(paper, { minLength: 1, maxLength: 6 }), (papers) => {
        const xml = readWith('ris2xml', resultsRis(papers), 'ris');
        assert.equal(records(xml), papers.length);
        assert.deepEqual(
          titles(xml),
          papers.map((p) => risValue(p.title)).filter((t) => t !== ''),
        );
      }),
      { numRuns: 60 },
    );
  });

  test('BibTeX keeps one record per paper and plain titles unchanged', () => {
    checkProperty(
      fc.property(fc.array(paper, { minLength: 1, maxLength: 6 }), fc.array(plainTitle, { minLength: 6, maxLength: 6 }), (papers, plain) => {
        const xml = readWith('bib2xml', resultsBib(papers), 'bib');
        assert.equal(records(xml), papers.length);
        // No value closes its field early: every record keeps its single title.
        assert.equal(titles(xml).length, papers.filter((p) => risValue(p.title) !== '').length);
        const named = papers.map((p, i) => ({ ...p, title: plain[i] }));
        assert.deepEqual(titles(readWith('bib2xml', resultsBib(named), 'bib')), plain.slice(0, papers.length));
      }),
      { numRuns: 60 },
    );
  });

  test('no CSV cell starts a formula', () => {
    checkProperty(
      fc.property(fc.oneof(value, fc.string({ unit: 'binary' })), (text) => {
        const cell = csvCell(text);
        assert.ok(cell.startsWith('"') && cell.endsWith('"'));
        const inner = cell.slice(1, -1);
        assert.doesNotMatch(inner, /^[=+\-@\t\r]/);
        assert.equal(inner.replace(/""/g, '"'), /^[=+\-@\t\r]/.test(text) ? `'${text}` : text);
      }),
      { numRuns: 1000 },
    );
  });
});
