import { describe, expect, it } from 'vitest';

import { dotsOf } from '../dot_chart/geometry';
import { DECISION_TARGET, decisionGroups, readStyle, REASONS_TARGET, reasonGroups, STYLE_KEY, unitCaption, unitFor, writeStyle } from './breakdown-model';

describe('records per dot', () => {
  it.each([
    [10_000, DECISION_TARGET, 20, 'Each dot ≈ 20 papers'],
    [8_766, REASONS_TARGET, 25, 'Each dot ≈ 25 papers'],
    [120, DECISION_TARGET, 1, 'Each dot is one paper'],
    [501, DECISION_TARGET, 2, 'Each dot ≈ 2 papers'],
    [2_000_000, DECISION_TARGET, 5_000, 'Each dot ≈ 5,000 papers'],
    [90_000_000, DECISION_TARGET, 180_000, 'Each dot ≈ 180,000 papers'],
  ])('%d records for %d dots: %d a dot', (total, target, unit, caption) => {
    expect(unitFor(total, target)).toBe(unit);
    expect(unitCaption(unit)).toBe(caption);
  });

  it('1,234 included and 8,766 excluded are 62 and 438 dots at 20 a dot', () => {
    const unit = unitFor(1234 + 8766, DECISION_TARGET);
    expect(decisionGroups({ included: 1234, excluded: 8766 }).map((g) => dotsOf(g.count, unit))).toEqual([62, 438]);
  });
});

describe('groups', () => {
  const labels = (n: number) => Array.from({ length: n }, (_, i) => ({ label: `Reason ${i + 1}`, count: i + 1 }));

  it.each([
    [21, 20, 'Other', 20 + 21],
    [20, 20, 'Reason 20', 20],
    [3, 3, 'Reason 3', 3],
  ])('%d reasons give %d groups, the last %s', (n, groups, last, lastCount) => {
    const made = reasonGroups(labels(n));
    expect(made).toHaveLength(groups);
    expect(made.at(-1)).toMatchObject({ label: last, count: lastCount });
    expect(made[0]!.color).toBe('--chart-cat-1');
  });

  it('shows the reason-less label as not recorded, and keeps "Other" out when the rest is empty', () => {
    expect(reasonGroups([{ label: 'Excluded', count: 4 }])[0]).toMatchObject({ key: 'Excluded', label: 'Reason not recorded' });
    const zeroes = [...labels(19), { label: 'a', count: 0 }, { label: 'b', count: 0 }];
    expect(reasonGroups(zeroes).map((g) => g.label)).not.toContain('Other');
  });

  it('leaves out an empty decision', () => {
    expect(decisionGroups({ included: 0, excluded: 5 }).map((g) => g.key)).toEqual(['excluded']);
  });
});

describe('the remembered style', () => {
  it('reads bars only from "bars", and survives a storage that throws', () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    expect(readStyle(storage)).toBe('clusters');
    writeStyle('bars', storage);
    expect(store.get(STYLE_KEY)).toBe('bars');
    expect(readStyle(storage)).toBe('bars');
    store.set(STYLE_KEY, 'BARS');
    expect(readStyle(storage)).toBe('clusters');
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(readStyle(broken)).toBe('clusters');
    expect(() => writeStyle('bars', broken)).not.toThrow();
  });
});
