import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import { box, goldenRecord, record } from './fixtures/records';
import { CITATION_LINE, dropXmlForbidden, layoutPrismaFlow, wrapLabel } from './prisma-layout';
import { drawPrismaSvg, prismaDownloadSvg, SCREEN_THEME, svgText } from './prisma-svg';

const GOLDEN = join(__dirname, 'fixtures', 'prisma-flow.golden.svg');
const NBSP = '\u00A0';

function laid(id: string, layout = layoutPrismaFlow(goldenRecord())) {
  const found = layout.boxes.find((b) => b.boxId === id || b.key === id);
  if (!found) throw new Error(`no box ${id}`);
  return found;
}

describe('flow layout', () => {
  it('starts at 52 without the identification row and rail', () => {
    const layout = layoutPrismaFlow(record({ boxes: [box('screened', 'Records screened', 900), box('included', 'Studies included', 40)] }));
    expect(layout.boxes[0]).toMatchObject({ boxId: 'screened', y: 52 });
    expect(layout.rails.map((r) => r.label)).toEqual(['Screening', 'Included']);
    expect(layout.rails[0]!.y).toBe(52);
  });

  it('draws a dashed arrow into the placeholder and a solid one out of it', () => {
    const layout = layoutPrismaFlow(record({ boxes: [box('screened', 'Records screened', 900), box('included', 'Studies included', 40)] }));
    const pending = laid('pending', layout);
    expect(pending.lines.map((l) => l.text)).toEqual(['Full text not done yet']);
    expect(pending.h).toBe(54);
    const into = layout.arrows.find((a) => a.y2 === pending.y)!;
    const out = layout.arrows.find((a) => a.y1 === pending.y + pending.h)!;
    expect(into.dashed).toBe(true);
    expect(out.dashed).toBe(false);
  });

  it.each([
    ['several words of 41 characters', 'Reports of studies assessed for inclusion', 2, 82],
    ['one word of 41 characters', 'A'.repeat(41), 1, 66],
    ['a short label', 'Records screened', 1, 66],
  ])('wraps %s in a main box', (_name, label, lines, height) => {
    expect(label.length).toBeGreaterThan(label === 'Records screened' ? 0 : 40);
    const b = laid('screened', layoutPrismaFlow(record({ boxes: [box('screened', label, 5)] })));
    expect(b.lines.filter((l) => l.weight === 'title')).toHaveLength(lines);
    expect(b.h).toBe(height);
  });

  it('writes counts with separators and keeps a heading count on one line', () => {
    const layout = layoutPrismaFlow(
      record({ boxes: [box('identified', 'Records identified', 1234), box('duplicates', 'Duplicate records removed before the screening started', 1234)] }),
    );
    expect(laid('identified', layout).lines.at(-1)!.text).toBe('n = 1,234');
    const row = laid('duplicates', layout).lines.map((l) => l.text);
    expect(row.some((t) => t.includes(`(n${NBSP}=${NBSP}1,234)`))).toBe(true);
    expect(row.some((t) => t.endsWith('(n') || t.startsWith('='))).toBe(false);
    expect(wrapLabel('x (n = 5)', 3)).toEqual(['x', `(n${NBSP}=${NBSP}5)`]);
  });

  it('leaves only the citation in the foot without edits or a note', () => {
    const layout = layoutPrismaFlow(record({ boxes: [box('screened', 'Records screened', 10)], stages: { full_text: true }, user_notes: '  ' }));
    expect(layout.foot.map((f) => f.text).join(' ')).toBe(wrapLabel(CITATION_LINE, 136).join(' '));
  });

  it('names every edit in the foot and marks the edited boxes', () => {
    const layout = layoutPrismaFlow(goldenRecord());
    const foot = layout.foot.map((f) => f.text).join(' ');
    expect(foot).toContain('Edited by the author. Reports not retrieved: edited to 3 (calculated 2). Reports excluded: reasons edited.');
    expect(foot).toContain('Searches run on 3 November 2026');
    expect(laid('not_retrieved', layout).edited).toBe(true);
    expect(laid('assessed_excluded', layout).edited).toBe(true);
    expect(laid('assessed', layout).edited).toBe(false);
    expect(layout.height).toBe(layout.foot.at(-1)!.y + 20);
  });

  it('lays the removed records out as rows inside their frame', () => {
    const layout = layoutPrismaFlow(goldenRecord());
    const frame = laid('removed', layout);
    const dup = laid('duplicates', layout);
    const skip = laid('skipped', layout);
    expect(dup.y).toBe(frame.y + 12 + 16 + 4);
    expect(skip.y).toBe(dup.y + dup.h);
    expect(frame.h).toBe(Math.max(62, skip.y + skip.h - frame.y + 4, laid('identified', layout).h));
  });

  it('lists each exclusion reason with a bullet and indents its further lines', () => {
    const lines = laid('assessed_excluded')
      .lines.filter((l) => l.weight === 'body')
      .map((l) => l.text);
    expect(lines[0]).toBe(`• Wrong population (n${NBSP}=${NBSP}21)`);
    expect(lines[1]!.startsWith('• Wrong outcome')).toBe(true);
    expect(lines[2]!.startsWith('   ')).toBe(true);
  });
});

describe('flow figure text', () => {
  it('is the stored golden figure byte for byte', () => {
    expect(prismaDownloadSvg(layoutPrismaFlow(goldenRecord()))).toBe(readFileSync(GOLDEN, 'utf8'));
  });

  it('escapes markup and drops characters XML forbids', () => {
    const note = 'a\u0001b\uFFFFc\uD800d & <e> "f"\tg';
    expect(dropXmlForbidden(note)).toBe('abcd & <e> "f"\tg');
    const text = prismaDownloadSvg(layoutPrismaFlow(record({ boxes: [box('screened', 'Records\u0002 screened', 1)], user_notes: note })));
    expect(text).toContain('abcd &amp; &lt;e&gt; &quot;f&quot;');
    expect(/[\u0000-\u0008\uFFFF]|[\uD800-\uDFFF]/.test(text)).toBe(false);
  });

  it('makes boxes selectable only in the interactive drawing', () => {
    const layout = layoutPrismaFlow(goldenRecord());
    const shown = svgText(drawPrismaSvg(layout, SCREEN_THEME, { interactive: true, selected: 'duplicates' }));
    expect(shown).toContain('data-box="duplicates" tabindex="0" role="button" aria-label="Edit Duplicate records removed');
    expect(shown).toContain('width="100%"');
    expect(shown).toContain('stroke-width:2.5');
    expect(prismaDownloadSvg(layout)).not.toContain('data-box');
  });

  it('is accepted by xmllint and rendered 780 wide by rsvg-convert, even with forbidden characters in the note', () => {
    const dir = mkdtempSync(join(tmpdir(), 'prisma-'));
    const golden = goldenRecord();
    const dirty = { ...golden, user_notes: `${golden.user_notes} \u0001 \uFFFF \uDC00 end` };
    for (const [name, rec] of [
      ['golden', golden],
      ['dirty', dirty],
    ] as const) {
      const svg = join(dir, `${name}.svg`);
      const png = join(dir, `${name}.png`);
      writeFileSync(svg, prismaDownloadSvg(layoutPrismaFlow(rec)), 'utf8');
      execFileSync('xmllint', ['--noout', svg]);
      execFileSync('rsvg-convert', ['-o', png, svg]);
      const bytes = readFileSync(png);
      expect(bytes.readUInt32BE(16)).toBe(780);
      expect(bytes.readUInt32BE(20)).toBe(layoutPrismaFlow(rec).height);
    }
  });
});
