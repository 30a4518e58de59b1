// Turns a flow-diagram record into the fixed two-column figure, in figure units (1 unit = 1 CSS
// pixel at natural size). Everything about the drawing's geometry is decided here, so the SVG
// writer only paints.
import { boxIsEdited, boxOf, formatFigureNumber, type PrismaBox, type PrismaRecord } from './prisma-model';

export type LineWeight = 'title' | 'count' | 'body' | 'muted';
export type BoxKind = 'main' | 'side' | 'frame' | 'row' | 'pending';

export interface LaidLine {
  text: string;
  weight: LineWeight;
  y: number;
}

export interface LaidBox {
  key: string;
  boxId: string | null;
  kind: BoxKind;
  x: number;
  y: number;
  w: number;
  h: number;
  lines: LaidLine[];
  edited: boolean;
}

export interface Arrow {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  dashed: boolean;
}

export interface Rail {
  label: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface PrismaLayout {
  width: number;
  height: number;
  title: { text: string; x: number; y: number };
  boxes: LaidBox[];
  arrows: Arrow[];
  rails: Rail[];
  foot: { text: string; y: number }[];
}

export const FIGURE_WIDTH = 780;
export const FIGURE_TITLE = 'Identification of studies via databases and registers';
const RAIL = { x: 8, w: 28 };
const MAIN = { x: 60, w: 300 };
const SIDE = { x: 430, w: 330 };
const CENTRE = MAIN.x + MAIN.w / 2;
const FIRST_TOP = 52;
const ROW_GAP = 40;
const LINE = 16;
const MIN_BOX = 62;
const MIN_PENDING = 54;
const FOOT_WRAP = 136;
const FOOT_LINE = 14;
const NBSP = '\u00A0';

export const PENDING_TEXT = 'Full text not done yet';
export const CITATION_LINE =
  'Template: Page MJ, McKenzie JE, Bossuyt PM, et al. The PRISMA 2020 statement. BMJ 2021;372:n71. doi:10.1136/bmj.n71. ' + 'Licensed CC BY 4.0. prisma-statement.org';

type Section = 'identification' | 'screening' | 'included';
const RAIL_MIN: Record<Section, number> = { identification: 112, screening: 90, included: 76 };
const RAIL_LABEL: Record<Section, string> = { identification: 'Identification', screening: 'Screening', included: 'Included' };

/** Characters XML 1.0 forbids; a file holding any of them is not XML, so they never reach it. */
const XML_FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

export function dropXmlForbidden(text: string): string {
  return text.replace(XML_FORBIDDEN, '');
}

export function budgetFor(width: number): number {
  return Math.max(8, Math.floor((width - 24) / 6.8));
}

export function countText(value: number | null): string {
  return `n = ${value === null ? '—' : formatFigureNumber(value)}`;
}

export function headingWithCount(label: string, value: number | null): string {
  return `${label} (${countText(value)})`;
}

/** Greedy wrap at blanks; a count written "(n = …" never breaks. */
export function wrapLabel(text: string, budget: number): string[] {
  const joined = text.split('(n = ').join(`(n${NBSP}=${NBSP}`).trim();
  if (joined === '') return [''];
  const words = joined.split(/[ \t\n\r]+/);
  const lines: string[] = [];
  let current = '';
  for (const word of words) {
    if (current === '') current = word;
    else if (current.length + 1 + word.length <= budget) current += ` ${word}`;
    else {
      lines.push(current);
      current = word;
    }
  }
  lines.push(current);
  return lines;
}

function clean(record: PrismaRecord): PrismaRecord {
  const reasons: PrismaRecord['reasons'] = {};
  for (const [id, entry] of Object.entries(record.reasons ?? {})) {
    reasons[id] = { ...entry, effective: entry.effective.map((r) => ({ ...r, label: dropXmlForbidden(r.label) })) };
  }
  return {
    ...record,
    boxes: record.boxes.map((b) => ({ ...b, label: dropXmlForbidden(b.label), computed_label: dropXmlForbidden(b.computed_label ?? '') })),
    reasons,
    full_text_pending: record.full_text_pending === null ? null : dropXmlForbidden(record.full_text_pending ?? ''),
    user_notes: dropXmlForbidden(record.user_notes ?? ''),
  };
}

function labelledBox(record: PrismaRecord, box: PrismaBox, kind: 'main' | 'side', y: number): LaidBox {
  const column = kind === 'main' ? MAIN : SIDE;
  const label = wrapLabel(box.label, budgetFor(column.w));
  const lines: LaidLine[] = label.map((text, k) => ({ text, weight: 'title', y: y + 25 + LINE * k }));
  lines.push({ text: countText(box.value), weight: 'count', y: y + 25 + LINE * label.length + 8 });
  return {
    key: box.id,
    boxId: box.id,
    kind,
    x: column.x,
    y,
    w: column.w,
    h: Math.max(MIN_BOX, 50 + LINE * label.length),
    lines,
    edited: boxIsEdited(record, box),
  };
}

function removedFrame(record: PrismaRecord, y: number): LaidBox[] {
  const budget = budgetFor(SIDE.w);
  const title = wrapLabel('Records removed before screening', budget);
  const frame: LaidBox = {
    key: 'removed',
    boxId: null,
    kind: 'frame',
    x: SIDE.x,
    y,
    w: SIDE.w,
    h: 0,
    lines: title.map((text, k) => ({ text, weight: 'title', y: y + 25 + LINE * k })),
    edited: false,
  };
  const rows: LaidBox[] = [];
  let top = y + 12 + LINE * title.length + 4;
  for (const id of ['duplicates', 'skipped']) {
    const box = boxOf(record, id);
    if (!box) continue;
    const text = wrapLabel(headingWithCount(box.label, box.value), budget);
    const h = LINE * text.length + 14;
    rows.push({
      key: box.id,
      boxId: box.id,
      kind: 'row',
      x: SIDE.x,
      y: top,
      w: SIDE.w,
      h,
      lines: text.map((t, k) => ({ text: t, weight: 'body', y: top + 14 + LINE * k })),
      edited: boxIsEdited(record, box),
    });
    top += h;
  }
  frame.h = Math.max(MIN_BOX, top - y + 4);
  return [frame, ...rows];
}

function excludedWithReasons(record: PrismaRecord, box: PrismaBox, y: number): LaidBox {
  const heading = wrapLabel(headingWithCount(box.label, box.value), budgetFor(SIDE.w));
  const lines: LaidLine[] = heading.map((text, k) => ({ text, weight: 'title', y: y + 25 + LINE * k }));
  let cursor = y + 25 + LINE * heading.length + 4;
  for (const reason of record.reasons?.[box.id]?.effective ?? []) {
    const wrapped = wrapLabel(`${reason.label} (n = ${formatFigureNumber(reason.count)})`, 43);
    wrapped.forEach((text, k) => {
      lines.push({ text: `${k === 0 ? '• ' : '   '}${text}`, weight: 'body', y: cursor });
      cursor += LINE;
    });
    cursor += 2;
  }
  return {
    key: box.id,
    boxId: box.id,
    kind: 'side',
    x: SIDE.x,
    y,
    w: SIDE.w,
    h: Math.max(MIN_BOX, cursor - y + 8),
    lines,
    edited: boxIsEdited(record, box),
  };
}

function pendingBox(record: PrismaRecord, y: number): LaidBox {
  const text = wrapLabel(record.full_text_pending || PENDING_TEXT, budgetFor(MAIN.w));
  const h = Math.max(MIN_PENDING, 24 + LINE * text.length);
  const centre = (text.length - 1) / 2;
  return {
    key: 'pending',
    boxId: null,
    kind: 'pending',
    x: MAIN.x,
    y,
    w: MAIN.w,
    h,
    lines: text.map((t, k) => ({ text: t, weight: 'muted', y: y + h / 2 + 5 + (k - centre) * LINE })),
    edited: false,
  };
}

interface Row {
  section: Section;
  main: LaidBox;
  side: LaidBox[];
}

function hasValueOrEdit(box: PrismaBox | undefined): box is PrismaBox {
  return box !== undefined && (box.value !== null || box.edited);
}

function editRemarks(record: PrismaRecord): string[] {
  const remarks: string[] = [];
  for (const box of record.boxes) {
    if (!box.edited) continue;
    const shown = box.value === null ? 'blank' : formatFigureNumber(box.value);
    const calc = box.computed === null ? ' (not recorded).' : ` (calculated ${formatFigureNumber(box.computed)}).`;
    remarks.push(`${box.label}: edited to ${shown}${calc}`);
  }
  for (const [id, entry] of Object.entries(record.reasons ?? {})) {
    if (entry.edited) remarks.push(`${boxOf(record, id)?.label ?? 'Reasons'}: reasons edited.`);
  }
  return remarks;
}

export function layoutPrismaFlow(input: PrismaRecord): PrismaLayout {
  const record = clean(input);
  const box = (id: string) => boxOf(record, id);
  const rows: Row[] = [];
  let y = FIRST_TOP;
  const push = (section: Section, build: (top: number) => { main: LaidBox; side: LaidBox[] }) => {
    const { main, side } = build(y);
    const first = side[0];
    if (first && first.h < main.h) first.h = main.h;
    rows.push({ section, main, side });
    const bottom = Math.max(main.h, first?.h ?? 0);
    y += bottom + ROW_GAP;
  };

  const identified = box('identified');
  if (identified) push('identification', (top) => ({ main: labelledBox(record, identified, 'main', top), side: removedFrame(record, top) }));
  const screened = box('screened');
  if (screened) {
    const excluded = box('screen_excluded');
    push('screening', (top) => ({ main: labelledBox(record, screened, 'main', top), side: excluded ? [labelledBox(record, excluded, 'side', top)] : [] }));
  }
  if (record.stages?.full_text) {
    const sought = box('sought');
    if (sought && (sought.value !== null || sought.edited || screened)) {
      const missing = box('not_retrieved');
      push('screening', (top) => ({
        main: labelledBox(record, sought, 'main', top),
        side: hasValueOrEdit(missing) ? [labelledBox(record, missing, 'side', top)] : [],
      }));
    }
    const assessed = box('assessed');
    if (assessed) {
      const out = box('assessed_excluded');
      push('screening', (top) => ({ main: labelledBox(record, assessed, 'main', top), side: out ? [excludedWithReasons(record, out, top)] : [] }));
    }
  } else if (screened) {
    push('screening', (top) => ({ main: pendingBox(record, top), side: [] }));
  }
  const included = box('included');
  if (included) push('included', (top) => ({ main: labelledBox(record, included, 'main', top), side: [] }));

  const boxes: LaidBox[] = [];
  const arrows: Arrow[] = [];
  rows.forEach((row, i) => {
    boxes.push(row.main, ...row.side);
    const before = rows[i - 1];
    if (before) {
      arrows.push({ x1: CENTRE, y1: before.main.y + before.main.h, x2: CENTRE, y2: row.main.y, dashed: row.main.kind === 'pending' });
    }
    if (row.side.length > 0) {
      const mid = row.main.y + row.main.h / 2;
      arrows.push({ x1: MAIN.x + MAIN.w, y1: mid, x2: SIDE.x, y2: mid, dashed: false });
    }
  });

  const rowBottom = (row: Row) => row.main.y + Math.max(row.main.h, row.side[0]?.h ?? 0);
  const rails: Rail[] = [];
  for (const section of ['identification', 'screening', 'included'] as Section[]) {
    const members = rows.filter((r) => r.section === section);
    const first = members[0];
    const last = members[members.length - 1];
    if (!first || !last) continue;
    const top = first.main.y;
    rails.push({ label: RAIL_LABEL[section], x: RAIL.x, y: top, w: RAIL.w, h: Math.max(rowBottom(last) - top, RAIL_MIN[section]) });
  }

  const lastRow = rows[rows.length - 1];
  let footY = Math.max(lastRow ? rowBottom(lastRow) : FIRST_TOP, FIRST_TOP) + 24;
  const foot: { text: string; y: number }[] = [];
  const addFoot = (text: string) => {
    for (const line of wrapLabel(text, FOOT_WRAP)) {
      foot.push({ text: line, y: footY });
      footY += FOOT_LINE;
    }
  };
  const anyEdit = record.boxes.some((b) => b.edited || b.label_edited) || Object.values(record.reasons ?? {}).some((r) => r.edited);
  if (anyEdit) addFoot(['Edited by the author.', ...editRemarks(record)].join(' '));
  const note = record.user_notes.trim();
  if (note !== '') addFoot(note);
  addFoot(CITATION_LINE);
  const lastFoot = foot[foot.length - 1]!;

  return {
    width: FIGURE_WIDTH,
    height: lastFoot.y + 20,
    title: { text: FIGURE_TITLE, x: 8, y: 26 },
    boxes,
    arrows,
    rails,
    foot,
  };
}
