import { describe, expect, it } from 'vitest';

import { addColumn, addTable, fieldKey, fieldLabel, joinForm, MAX_COLUMNS, newForm, removeColumn, removeTable, shownKeys, splitForm, withValueField } from './form-model';
import type { ExtractionForm } from './records';

const form = (): ExtractionForm => ({
  ...newForm(),
  review_title: 'T',
  fields: [{ field: 'a', description: 'd', judgement: 'j', hint: 'kept' }],
  tables: [{ title: 'Table 1.', caption: '', columns: [{ header: 'Study', fields: ['a', 'gone'] }], layout: 'wide' }],
  study_label_field: 'a',
  style_hints: { tone: 'neutral' },
});

describe('field names', () => {
  it.each([
    [' Number of participants (n) ', 'number_of_participants_n', 'Number of participants n'],
    ['5-year survival', 'n_5_year_survival', 'N 5 year survival'],
    ['!!!', '', ''],
    ['a'.repeat(80), 'a'.repeat(60), `A${'a'.repeat(59)}`],
    [`${'a'.repeat(59)} b`, 'a'.repeat(59), `A${'a'.repeat(58)}`],
  ])('%j gives the key %j and the label %j', (typed, key, label) => {
    expect(fieldKey(typed)).toBe(key);
    expect(fieldLabel(fieldKey(typed))).toBe(label);
  });
});

describe('the editor form', () => {
  it('splits and joins back to the same form, keys it does not know included', () => {
    const original = form();
    const joined = joinForm(splitForm(original));
    expect(joined).toEqual(original);
  });

  it('gives every row its own id', () => {
    const editor = splitForm({
      ...form(),
      fields: [
        { field: 'a', description: '', judgement: '' },
        { field: 'a', description: '', judgement: '' },
      ],
    });
    const ids = [...editor.fields.map((f) => f.id), ...editor.tables.flatMap((t) => [t.id, ...t.columns.map((c) => c.id)])];
    expect(new Set(ids).size).toBe(ids.length);
  });

  it('adds a third table "Table 3." with a study column, and no fourth', () => {
    let editor = splitForm({ ...form(), tables: [...form().tables, ...form().tables] });
    editor = addTable(editor);
    expect(editor.tables).toHaveLength(3);
    expect(editor.tables[2]!.data.title).toBe('Table 3.');
    expect(editor.tables[2]!.columns.map((c) => c.data)).toEqual([{ header: 'Study', fields: ['a'] }]);
    expect(addTable(editor)).toBe(editor);
  });

  it('stops at eight columns and keeps one table and one column', () => {
    let editor = splitForm(form());
    const table = editor.tables[0]!.id;
    for (let i = 0; i < 10; i += 1) editor = addColumn(editor, table);
    expect(editor.tables[0]!.columns).toHaveLength(MAX_COLUMNS);
    const one = splitForm(form());
    expect(removeTable(one, one.tables[0]!.id).tables).toHaveLength(1);
    expect(removeColumn(one, one.tables[0]!.id, one.tables[0]!.columns[0]!.id).tables[0]!.columns).toHaveLength(1);
  });

  it('shows only the keys that still name a field, while the column keeps them all', () => {
    const editor = splitForm(form());
    const column = editor.tables[0]!.columns[0]!.data;
    expect(shownKeys(column, editor.fields)).toEqual(['a']);
    expect(shownKeys(column, [])).toEqual([]);
    expect(joinForm({ ...editor, fields: [] }).tables[0]!.columns[0]!.fields).toEqual(['a', 'gone']);
  });

  it('sets the figure from the value field, keeps its settings, and removes it when emptied', () => {
    const figure = withValueField(null, 'a');
    expect(figure).toEqual({ value_field: 'a', error_field: null, axis_label: '', caption: '', kind: 'auto' });
    expect(withValueField({ ...figure!, kind: 'dot', caption: 'C' }, 'b')).toMatchObject({ value_field: 'b', kind: 'dot', caption: 'C' });
    expect(withValueField(figure, '  ')).toBeNull();
  });
});

describe('field keys and labels', () => {
  it.each([
    ['2nd outcome (days)', 'n_2nd_outcome_days'],
    ['  Mean Age!  ', 'mean_age'],
    ['a'.repeat(70), 'a'.repeat(60)],
    ['?!.', ''],
    [`${'b'.repeat(59)} c`, 'b'.repeat(59)],
    [`9${'x'.repeat(65)}`, `n_9${'x'.repeat(57)}`],
  ])('fieldKey(%j) is %j', (name, key) => {
    expect(fieldKey(name)).toBe(key);
  });

  it('labels of keys', () => {
    expect([fieldLabel('sample_size_'), fieldLabel(''), fieldLabel('__')]).toEqual(['Sample size', '', '']);
  });
});
