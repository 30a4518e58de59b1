import { describe, expect, it } from 'vitest';

import { box, goldenRecord, record } from './fixtures/records';
import { editInForce, isEmptyEdit, noticeLines, resetBox, setBoxNumberAndLabel, setBoxReasons, type PrismaEdit } from './prisma-model';

const screened = box('screened', 'Records screened', 1314);
const start: PrismaEdit = { overrides: { screened: { value: 1300, label: 'Screened records' } }, extra_reasons: {}, notes: '' };

describe('editing a box', () => {
  it.each([
    ['the calculated number removes the number override', 1314, 'Screened records', { label: 'Screened records' }],
    ['no number removes it too', null, 'Screened records', { label: 'Screened records' }],
    ['a blank label restores the service label', 1300, '   ', { value: 1300 }],
    ['the service label typed back restores it', 1300, ' Records screened ', { value: 1300 }],
    ['other values set both', 1299, ' Checked ', { value: 1299, label: 'Checked' }],
  ])('%s', (_name, value, label, expected) => {
    expect(setBoxNumberAndLabel(start, screened, value, label).overrides.screened).toEqual(expected);
  });

  it('drops a box left with neither override', () => {
    expect(setBoxNumberAndLabel(start, screened, 1314, '').overrides).toEqual({});
  });

  it('cleans reasons: labels trimmed, blanks dropped, counts rounded and at least 0', () => {
    const edit = setBoxReasons(start, 'assessed_excluded', [
      { label: ' Wrong design ', count: 2.6 },
      { label: '  ', count: 4 },
      { label: 'Negative', count: -3 },
    ]);
    expect(edit.extra_reasons.assessed_excluded).toEqual([
      { label: 'Wrong design', count: 3 },
      { label: 'Negative', count: 0 },
    ]);
  });

  it('resets one box and keeps the others', () => {
    const edit = resetBox({ ...start, overrides: { ...start.overrides, included: { value: 3 } }, extra_reasons: { screened: [] } }, 'screened');
    expect(edit).toEqual({ overrides: { included: { value: 3 } }, extra_reasons: {}, notes: '' });
  });

  it('derives the edit in force from the record, so other boxes survive a save', () => {
    const edit = editInForce(goldenRecord());
    expect(edit.overrides).toEqual({ not_retrieved: { value: 3 } });
    expect(Object.keys(edit.extra_reasons)).toEqual(['assessed_excluded']);
    expect(edit.notes).toContain('Searches run');
    expect(isEmptyEdit(editInForce(record({ boxes: [screened], user_notes: '  ' })))).toBe(true);
    expect(isEmptyEdit({ overrides: {}, extra_reasons: {}, notes: 'x' })).toBe(false);
  });

  it('adds the reasons hint to the notice when the counts miss the box number', () => {
    const rec = record({
      notes: ['Counts come from run 2.'],
      edited_notes: ['One box was edited.'],
      boxes: [box('assessed_excluded', 'Reports excluded', 22)],
      reasons: {
        assessed_excluded: {
          edited: true,
          effective: [
            { label: 'A', count: 12 },
            { label: 'B', count: 9 },
          ],
        },
      },
    });
    expect(noticeLines(rec)).toEqual(['Counts come from run 2.', 'One box was edited.', 'Reasons add up to 21, not 22.']);
    expect(noticeLines({ ...rec, boxes: [box('assessed_excluded', 'Reports excluded', 21)] })).toEqual(['Counts come from run 2.', 'One box was edited.']);
  });
});
