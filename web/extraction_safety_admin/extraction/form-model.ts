// The form as the editor holds it: the core (everything but fields and tables, untouched), and
// rows with page-unique ids so that editing, removing and adding keep each row's identity.
import type { ExtractionColumn, ExtractionField, ExtractionFigure, ExtractionForm, ExtractionTable } from './records';

export const MAX_TABLES = 3;
export const MAX_COLUMNS = 8;

export interface FieldRow {
  id: string;
  data: ExtractionField;
}
export interface ColumnRow {
  id: string;
  data: ExtractionColumn;
}
export interface TableRow {
  id: string;
  data: { title: string; caption: string; [key: string]: unknown };
  columns: ColumnRow[];
}

/** Every key of the form but its fields and tables, as received. */
export interface FormCore {
  review_title: string;
  review_question: string;
  unit_of_analysis: string;
  protocol: string;
  figure: ExtractionFigure | null;
  study_label_field: string;
  [key: string]: unknown;
}

export interface EditorForm {
  core: FormCore;
  fields: FieldRow[];
  tables: TableRow[];
}

let counter = 0;
/** Ids never leave the page; the running number keeps them apart within one millisecond. */
export function rowId(now: number = Date.now()): string {
  counter += 1;
  return `r${counter}-${now.toString(36)}`;
}

const emptyColumn = (): ExtractionColumn => ({ header: '', fields: [] });
const emptyTable = (): ExtractionTable => ({ title: '', caption: '', columns: [emptyColumn()] });

export function newForm(): ExtractionForm {
  return {
    review_title: '',
    review_question: '',
    unit_of_analysis: '',
    protocol: '',
    fields: [],
    tables: [emptyTable(), emptyTable()],
    figure: null,
    study_label_field: '',
  };
}

export function splitForm(form: ExtractionForm): EditorForm {
  const { fields = [], tables = [], ...core } = form;
  return {
    core: core as FormCore,
    fields: fields.map((data) => ({ id: rowId(), data: { ...data } })),
    tables: tables.map(({ columns = [], ...data }) => ({
      id: rowId(),
      data,
      columns: columns.map((c) => ({ id: rowId(), data: { ...c, fields: [...(c.fields ?? [])] } })),
    })),
  };
}

export function joinForm(editor: EditorForm): ExtractionForm {
  return {
    ...editor.core,
    fields: editor.fields.map((row) => row.data),
    tables: editor.tables.map((t) => ({ ...t.data, columns: t.columns.map((c) => c.data) })),
  } as ExtractionForm;
}

export const newFieldRow = (): FieldRow => ({ id: rowId(), data: { field: '', description: '', judgement: '' } });

export function newTableRow(position: number, studyLabelField: string): TableRow {
  return {
    id: rowId(),
    data: { title: `Table ${position}.`, caption: '' },
    columns: [{ id: rowId(), data: { header: 'Study', fields: studyLabelField ? [studyLabelField] : [] } }],
  };
}

export const newColumnRow = (): ColumnRow => ({ id: rowId(), data: emptyColumn() });

export const canAddTable = (editor: EditorForm): boolean => editor.tables.length < MAX_TABLES;
export const canAddColumn = (table: TableRow): boolean => table.columns.length < MAX_COLUMNS;

export function addTable(editor: EditorForm): EditorForm {
  if (!canAddTable(editor)) return editor;
  return { ...editor, tables: [...editor.tables, newTableRow(editor.tables.length + 1, editor.core.study_label_field)] };
}

export function addColumn(editor: EditorForm, tableId: string): EditorForm {
  return {
    ...editor,
    tables: editor.tables.map((t) => (t.id === tableId && canAddColumn(t) ? { ...t, columns: [...t.columns, newColumnRow()] } : t)),
  };
}

export function removeTable(editor: EditorForm, tableId: string): EditorForm {
  if (editor.tables.length <= 1) return editor;
  return { ...editor, tables: editor.tables.filter((t) => t.id !== tableId) };
}

export function removeColumn(editor: EditorForm, tableId: string, columnId: string): EditorForm {
  return {
    ...editor,
    tables: editor.tables.map((t) => (t.id === tableId && t.columns.length > 1 ? { ...t, columns: t.columns.filter((c) => c.id !== columnId) } : t)),
  };
}

/** The keys of the field rows that have one, as select options. */
export function fieldOptions(fields: readonly FieldRow[], label: (key: string) => string): Array<{ value: string; label: string }> {
  const seen = new Set<string>();
  const out: Array<{ value: string; label: string }> = [];
  for (const row of fields) {
    const key = row.data.field;
    if (key === '' || seen.has(key)) continue;
    seen.add(key);
    out.push({ value: key, label: label(key) || key });
  }
  return out;
}

/** A column's keys that still name a field; the others stay stored until its selection changes. */
export function shownKeys(column: ExtractionColumn, fields: readonly FieldRow[]): string[] {
  const keys = new Set(fields.map((f) => f.data.field));
  return column.fields.filter((k) => keys.has(k));
}

/** Typing the value field sets the figure; emptying it removes the figure. */
export function withValueField(figure: ExtractionFigure | null, value: string): ExtractionFigure | null {
  if (value.trim() === '') return null;
  return { error_field: null, axis_label: '', caption: '', kind: 'auto', ...(figure ?? {}), value_field: value };
}

export function fieldLabel(key: string): string {
  const text = key.replace(/_/g, ' ').trim();
  return text === '' ? '' : text.charAt(0).toUpperCase() + text.slice(1);
}

const FIELD_KEY_MAX = 60;

function cutKey(key: string): string {
  return key.slice(0, FIELD_KEY_MAX).replace(/_+$/, '');
}

export function fieldKey(name: string): string {
  const key = cutKey(
    name
      .trim()
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '_')
      .replace(/^_+|_+$/g, ''),
  );
  return /^[0-9]/.test(key) ? cutKey(`n_${key}`) : key;
}
