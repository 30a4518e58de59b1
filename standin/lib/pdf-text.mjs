// The text of a PDF's pages, as far as a small reader sees it: the strings its content streams
// show (Tj, TJ, ' and ") with where each line starts and its font size. Enough for PDFs with
// simple fonts; text in hex-coded composite fonts is not read. Pages are taken to be the content
// streams in file order, which holds for the files most writers make.
import { constants as zlib, inflateSync } from 'node:zlib';

function unescape(s) {
  return s.replace(/\\(\d{1,3}|.)/gs, (_, c) => {
    if (/^\d/.test(c)) return String.fromCharCode(parseInt(c, 8) & 0xff);
    return { n: '\n', r: '\r', t: '\t', b: '\b', f: '\f', '\n': '' }[c] ?? c;
  });
}

/** The literal strings of a TJ array or a single operand, joined; a wide gap reads as a space. */
function shown(operand) {
  let out = '';
  const token = /\((?:\\.|[^\\)])*\)|-?\d+(?:\.\d+)?/gs;
  let m;
  while ((m = token.exec(operand))) {
    if (m[0].startsWith('(')) out += unescape(m[0].slice(1, -1));
    else if (Number(m[0]) < -200) out += ' ';
  }
  return out;
}

/** Lines of one content stream: {text, x, y, size}. */
function linesOf(content) {
  const lines = [];
  let x = 0;
  let y = 0;
  let size = 12;
  let current = null;
  const flush = () => {
    if (current && current.text.trim() !== '') lines.push({ ...current, text: current.text.replace(/\s+/g, ' ').trim() });
    current = null;
  };
  const op = /\/[A-Za-z0-9]+\s+(-?[\d.]+)\s+Tf|(-?[\d.]+)\s+(-?[\d.]+)\s+T[dD]|(?:-?[\d.]+\s+){4}(-?[\d.]+)\s+(-?[\d.]+)\s+Tm|T\*|(\((?:\\.|[^\\)])*\))\s*(?:Tj|'|")|(\[(?:\\.|[^\]\\])*\])\s*TJ|\bBT\b|\bET\b/gs;
  let m;
  while ((m = op.exec(content))) {
    if (m[1] !== undefined) size = Math.abs(Number(m[1])) || size;
    else if (m[2] !== undefined) {
      const dy = Number(m[3]);
      x += Number(m[2]);
      y += dy;
      if (dy !== 0) flush();
    } else if (m[4] !== undefined) {
      flush();
      x = Number(m[4]);
      y = Number(m[5]);
    } else if (m[0] === 'T*') flush();
    else if (m[6] !== undefined || m[7] !== undefined) {
      current ??= { text: '', x, y, size };
      current.text += shown(m[6] ?? m[7]);
    } else if (m[0] === 'BT') {
      flush();
      x = 0;
      y = 0;
    } else flush();
  }
  flush();
  return lines;
}

/** Each page's lines: [{page, lines: [{text, x, y, size}]}], or [] when nothing is readable. */
export function pdfPageLines(bytes) {
  if (!bytes || bytes.length < 5 || bytes.subarray(0, 5).toString('latin1') !== '%PDF-') return [];
  const text = bytes.toString('latin1');
  const pages = [];
  const stream = />>\s*stream\r?\n/g;
  let m;
  while ((m = stream.exec(text))) {
    const start = m.index + m[0].length;
    const end = text.indexOf('endstream', start);
    if (end < 0) break;
    const head = text.slice(text.lastIndexOf('obj', m.index), m.index);
    let content = null;
    if (/\/FlateDecode/.test(head)) {
      try {
        content = inflateSync(bytes.subarray(start, end), { finishFlush: zlib.Z_SYNC_FLUSH }).toString('latin1');
      } catch {
        content = null;
      }
    } else if (!/\/Filter/.test(head)) content = text.slice(start, end);
    stream.lastIndex = end;
    if (!content || !/\bBT\b/.test(content) || /\/Type\s*\/(ObjStm|XObject)/.test(head)) continue;
    const lines = linesOf(content);
    if (lines.length > 0) pages.push({ page: pages.length + 1, lines });
  }
  return pages;
}

/**
 * The sentences of the PDF with their page and, for a sentence within one line, its box in PDF
 * units ([x0, y0, x1, y1], the width guessed from the font size).
 */
export function pdfSentences(bytes) {
  const out = [];
  for (const { page, lines } of pdfPageLines(bytes)) {
    for (const line of lines) {
      for (const sentence of line.text.split(/(?<=[.!?])\s+(?=[A-Z0-9])/)) {
        const words = sentence.trim();
        if (words.length < 12 || !/[a-z]{3}/i.test(words)) continue;
        const at = line.text.indexOf(words);
        const x0 = line.x + at * line.size * 0.5;
        out.push({ page, text: words, rect: [x0, line.y - line.size * 0.25, x0 + words.length * line.size * 0.5, line.y + line.size * 0.8] });
      }
    }
  }
  return out;
}
