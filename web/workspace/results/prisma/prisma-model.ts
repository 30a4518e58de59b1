// The flow-diagram record the service computes, and the author's corrections to it. Every save
// sends the whole edit, so the edit in force is always derived from the record just received.

export type PrismaBoxId = 'identified' | 'duplicates' | 'skipped' | 'screened' | 'screen_excluded' | 'sought' | 'not_retrieved' | 'assessed' | 'assessed_excluded' | 'included';

export interface PrismaBox {
  id: PrismaBoxId | string;
  label: string;
  value: number | null;
  computed: number | null;
  computed_label: string;
  edited: boolean;
  label_edited: boolean;
  source: string;
}

export interface PrismaReason {
  label: string;
  count: number;
}

export interface PrismaReasons {
  effective: PrismaReason[];
  edited: boolean;
}

export interface PrismaRecord {
  boxes: PrismaBox[];
  reasons: Record<string, PrismaReasons>;
  stages: { full_text: boolean };
  full_text_pending: string | null;
  user_notes: string;
  notes: string[];
  edited_notes: string[];
  can_edit: boolean;
}

export interface PrismaOverride {
  value?: number;
  label?: string;
}

export interface PrismaEdit {
  overrides: Record<string, PrismaOverride>;
  extra_reasons: Record<string, PrismaReason[]>;
  notes: string;
}

export const EMPTY_EDIT: PrismaEdit = Object.freeze({ overrides: {}, extra_reasons: {}, notes: '' }) as PrismaEdit;

/** Numbers in the figure and the editor read the same everywhere, whatever the reader's locale. */
export function formatFigureNumber(value: number): string {
  return value.toLocaleString('en-US');
}

export function boxOf(record: PrismaRecord, id: string): PrismaBox | undefined {
  return record.boxes.find((box) => box.id === id);
}

export function editInForce(record: PrismaRecord): PrismaEdit {
  const overrides: Record<string, PrismaOverride> = {};
  for (const box of record.boxes) {
    const entry: PrismaOverride = {};
    if (box.edited && box.value !== null) entry.value = box.value;
    if (box.label_edited) entry.label = box.label;
    if (entry.value !== undefined || entry.label !== undefined) overrides[box.id] = entry;
  }
  const extra: Record<string, PrismaReason[]> = {};
  for (const [id, reasons] of Object.entries(record.reasons ?? {})) {
    if (reasons.edited) extra[id] = reasons.effective.map((r) => ({ label: r.label, count: r.count }));
  }
  return { overrides, extra_reasons: extra, notes: record.user_notes ?? '' };
}

/** The edit with one box's number and label set; values matching the calculation drop the override. */
export function setBoxNumberAndLabel(edit: PrismaEdit, box: PrismaBox, value: number | null, label: string): PrismaEdit {
  const entry: PrismaOverride = { ...(edit.overrides[box.id] ?? {}) };
  if (value === null || value === box.computed) delete entry.value;
  else entry.value = value;
  const trimmed = label.trim();
  if (trimmed === '' || trimmed === box.computed_label) delete entry.label;
  else entry.label = trimmed;
  const overrides = { ...edit.overrides };
  if (entry.value === undefined && entry.label === undefined) delete overrides[box.id];
  else overrides[box.id] = entry;
  return { ...edit, overrides };
}

export function cleanReasons(reasons: readonly PrismaReason[]): PrismaReason[] {
  return reasons.map((r) => ({ label: r.label.trim(), count: Math.max(0, Math.round(Number.isFinite(r.count) ? r.count : 0)) })).filter((r) => r.label !== '');
}

export function setBoxReasons(edit: PrismaEdit, boxId: string, reasons: readonly PrismaReason[]): PrismaEdit {
  return { ...edit, extra_reasons: { ...edit.extra_reasons, [boxId]: cleanReasons(reasons) } };
}

export function resetBox(edit: PrismaEdit, boxId: string): PrismaEdit {
  const overrides = { ...edit.overrides };
  const extra = { ...edit.extra_reasons };
  delete overrides[boxId];
  delete extra[boxId];
  return { ...edit, overrides, extra_reasons: extra };
}

export function isEmptyEdit(edit: PrismaEdit): boolean {
  return Object.keys(edit.overrides).length === 0 && Object.keys(edit.extra_reasons).length === 0 && edit.notes.trim() === '';
}

export function reasonsSum(reasons: readonly PrismaReason[]): number {
  return reasons.reduce((sum, r) => sum + (Number.isFinite(r.count) ? r.count : 0), 0);
}

export function reasonsMismatch(reasons: readonly PrismaReason[], number: number | null): string | null {
  if (number === null) return null;
  const sum = reasonsSum(reasons);
  return sum === number ? null : `Reasons add up to ${formatFigureNumber(sum)}, not ${formatFigureNumber(number)}.`;
}

/** The lines of the yellow notice above the figure. */
export function noticeLines(record: PrismaRecord): string[] {
  const lines = [...(record.notes ?? []), ...(record.edited_notes ?? [])];
  const box = boxOf(record, 'assessed_excluded');
  const reasons = record.reasons?.assessed_excluded;
  if (box && box.value !== null && reasons) {
    const hint = reasonsMismatch(reasons.effective, box.value);
    if (hint) lines.push(hint);
  }
  return lines;
}

export function boxIsEdited(record: PrismaRecord, box: PrismaBox): boolean {
  return box.edited || box.label_edited || (record.reasons?.[box.id]?.edited ?? false);
}

export const LOAD_NOT_FOUND = "The flow diagram isn't available for this project.";
export const LOAD_FAILED = 'We could not load the flow diagram. Please try again.';
