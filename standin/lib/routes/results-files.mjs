// The export files of screening results, written as the service must write them: no value can
// run as a spreadsheet formula, open an RIS tag or end a record, or close a BibTeX field early.

const FORMULA_LEAD = /^[=+\-@\t\r]/;
const LINE_BREAKS = /\r\n|[\r\n\u000b\u000c\u0085\u2028\u2029]/g;

const text = (value) => (value === null || value === undefined ? '' : Array.isArray(value) ? value.join('; ') : String(value));

export function csvCell(value) {
  let cell = text(value);
  if (FORMULA_LEAD.test(cell)) cell = `'${cell}`;
  return `"${cell.replace(/"/g, '""')}"`;
}

export const CSV_COLUMNS = [
  ['Title', (p) => p.title],
  ['Authors', (p) => p.authors],
  ['Year', (p) => p.year],
  ['Journal', (p) => p.journal],
  ['DOI', (p) => p.doi],
  ['PMID', (p) => p.pmid],
  ['Decision', (p) => p.decision],
  ['Main reason', (p) => p.auto_label],
  ['Reasoning', (p) => p.reasoning],
  ['Retraction', (p) => p.retraction?.kind ?? ''],
  ['Abstract', (p) => p.abstract],
];

export function resultsCsv(papers) {
  const lines = [CSV_COLUMNS.map(([name]) => csvCell(name)).join(',')];
  for (const p of papers) lines.push(CSV_COLUMNS.map(([, read]) => csvCell(read(p))).join(','));
  return `\uFEFF${lines.join('\r\n')}\r\n`;
}

/** One line of RIS value: breaks become blanks, so no value starts a tag of its own. */
export function risValue(value) {
  return text(value).replace(LINE_BREAKS, ' ').trim();
}

export function resultsRis(papers) {
  const out = [];
  for (const p of papers) {
    const tag = (name, value) => {
      const v = risValue(value);
      if (v !== '') out.push(`${name}  - ${v}`);
    };
    out.push('TY  - JOUR');
    tag('TI', p.title);
    for (const author of Array.isArray(p.authors) ? p.authors : text(p.authors).split(/;\s*/)) tag('AU', author);
    tag('PY', p.year);
    tag('JO', p.journal);
    tag('DO', p.doi);
    tag('AB', p.abstract);
    tag('N1', `Decision: ${text(p.decision)}; Main reason: ${text(p.auto_label)}`);
    out.push('ER  - ');
    out.push('');
  }
  return `${out.join('\r\n')}`;
}

/**
 * A braced BibTeX value. Balanced braces stay (they group); a brace with no partner is written
 * as its text command, so the field's own braces always pair up.
 */
export function bibValue(value) {
  const chars = [...text(value).replace(LINE_BREAKS, ' ')];
  const stray = new Set();
  const open = [];
  chars.forEach((c, i) => {
    if (c === '{') open.push(i);
    else if (c === '}') {
      if (open.length > 0) open.pop();
      else stray.add(i);
    }
  });
  for (const i of open) stray.add(i);
  const body = chars
    .map((c, i) => {
      if (!stray.has(i)) return c;
      return c === '{' ? '\\textbraceleft{}' : '\\textbraceright{}';
    })
    .join('')
    // A final backslash would read the closing brace as text.
    .replace(/\\+$/, (run) => (run.length % 2 === 1 ? `${run}\\` : run));
  return `{${body}}`;
}

export function bibKey(paper, index, used) {
  const first = Array.isArray(paper.authors) ? paper.authors[0] : text(paper.authors).split(/;\s*/)[0];
  const surname = text(first).split(/[\s,]+/)[0] ?? '';
  let key = `${surname}${text(paper.year)}`.replace(/[^A-Za-z0-9:_-]/g, '');
  if (key === '') key = `paper${index + 1}`;
  let unique = key;
  for (let n = 2; used.has(unique); n += 1) unique = `${key}_${n}`;
  used.add(unique);
  return unique;
}

export function resultsBib(papers) {
  const used = new Set();
  return papers
    .map((p, i) => {
      const fields = [
        ['title', p.title],
        ['author', (Array.isArray(p.authors) ? p.authors : [p.authors]).filter(Boolean).join(' and ')],
        ['year', p.year],
        ['journal', p.journal],
        ['doi', p.doi],
        ['abstract', p.abstract],
        ['note', `Decision: ${text(p.decision)}; Main reason: ${text(p.auto_label)}`],
      ].filter(([, v]) => text(v) !== '');
      return `@article{${bibKey(p, i, used)},\n${fields.map(([k, v]) => `  ${k} = ${bibValue(v)}`).join(',\n')}\n}\n`;
    })
    .join('\n');
}

export const FORMATS = {
  csv: { write: resultsCsv, type: 'text/csv; charset=utf-8', ext: 'csv' },
  ris: { write: resultsRis, type: 'application/x-research-info-systems', ext: 'ris' },
  bib: { write: resultsBib, type: 'application/x-bibtex', ext: 'bib' },
};

export function fileSlug(name) {
  const slug = text(name).trim().toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-/, '').replace(/-$/, '');
  return slug === '' ? 'results' : slug;
}
