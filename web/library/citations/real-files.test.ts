// Real exports from Debian's TeX Live and bibutils, fetched by scripts/setup.sh. Missing files
// fail the run: without them the parsers go untested on anything we did not write ourselves.
import { existsSync, readFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

import { parseCitations } from './parse-citations';

const folder = process.env.FOLVENDRIX_CITATION_FILES || join(process.env.XDG_CACHE_HOME || join(homedir(), '.cache'), 'folvendrix', 'citation-files');

function realFile(name: string): string {
  const path = join(folder, name);
  if (!existsSync(path)) throw new Error(`${path} is missing: run scripts/setup.sh (or set FOLVENDRIX_CITATION_FILES).`);
  return readFileSync(path, 'utf8');
}

describe("Debian's citation files", () => {
  it('xampl.bib: every entry type reads, entries without a title are counted, nothing keeps the parse history', () => {
    const { references, skipped } = parseCitations('xampl.bib', realFile('xampl.bib'));
    expect(references.length).toBeGreaterThan(25);
    expect(skipped).toBeGreaterThan(0);
    for (const reference of references) {
      expect(reference.title.trim()).not.toBe('');
      expect(reference.citation_json).not.toContain('"_graph"');
    }
    const full = references.find((r) => JSON.parse(r.citation_json).id === 'article-full');
    expect(full).toMatchObject({
      title: 'The Gnats and Gnus Document Preparation System',
      authors: 'Aamport, L[eslie] A.',
      year: '1986',
    });
  });

  it('xampl.ris (bibutils from xampl.bib, with a byte-order mark) gives a comparable titled count', () => {
    const text = realFile('xampl.ris');
    expect(text.startsWith('\uFEFF')).toBe(true);
    const ris = parseCitations('xampl.ris', text).references;
    const bib = parseCitations('xampl.bib', realFile('xampl.bib')).references;
    expect(ris.length).toBeGreaterThanOrEqual(Math.floor(bib.length * 0.9));
    expect(ris.length).toBeLessThanOrEqual(bib.length);
    const bibTitles = new Set(bib.map((r) => r.title));
    expect(ris.filter((r) => bibTitles.has(r.title)).length).toBeGreaterThanOrEqual(Math.floor(ris.length * 0.9));
  });

  it('biblatex-examples.bib: the whole file reads, starred commands included', () => {
    const text = realFile('biblatex-examples.bib');
    expect(text).toMatch(/\\enquote\*\{/);
    const { references, skipped } = parseCitations('biblatex-examples.bib', text);
    expect(references.length).toBeGreaterThan(85);
    expect(references.length + skipped).toBeGreaterThan(90);
    for (const reference of references) expect(reference.title.trim()).not.toBe('');
  });
});
