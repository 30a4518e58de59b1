// The decision breakdown's numbers: records per dot, the reason groups and the remembered style.
import { safeStorage } from '../../../shell/kit/storage/safe-storage';
import type { ChartGroup } from '../dot_chart/geometry';
import type { ChartMode } from '../dot_chart/DotChart';

const LADDER = [1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 25000, 50000, 100000];
export const DECISION_TARGET = 500;
export const REASONS_TARGET = 400;
export const MAX_REASONS = 20;
export const STYLE_KEY = 'folvendrix.breakdown.view';

export interface Noun {
  one: string;
  many: string;
}
export const PAPERS: Noun = { one: 'paper', many: 'papers' };

export function unitFor(total: number, target: number): number {
  const need = total / target;
  return LADDER.find((step) => step >= need) ?? Math.ceil(need);
}

export function unitCaption(unit: number, noun: Noun = PAPERS): string {
  return unit === 1 ? `Each dot is one ${noun.one}` : `Each dot ≈ ${unit.toLocaleString('en-US')} ${noun.many}`;
}

export interface LabelCounts {
  included: number;
  excluded: number;
  exclusion_labels: { label: string; count: number }[];
}

export function readLabelCounts(value: unknown): LabelCounts {
  const v = (value ?? {}) as Partial<LabelCounts>;
  const num = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
  return {
    included: num(v.included),
    excluded: num(v.excluded),
    exclusion_labels: Array.isArray(v.exclusion_labels)
      ? v.exclusion_labels.filter((l) => l && typeof l.label === 'string').map((l) => ({ label: l.label, count: num(l.count) }))
      : [],
  };
}

export function decisionGroups(counts: Pick<LabelCounts, 'included' | 'excluded'>): ChartGroup[] {
  const groups: ChartGroup[] = [];
  if (counts.included > 0) groups.push({ key: 'included', label: 'Included', count: counts.included, color: '--chart-included' });
  if (counts.excluded > 0) groups.push({ key: 'excluded', label: 'Excluded', count: counts.excluded, color: '--chart-excluded' });
  return groups;
}

const reasonLabel = (label: string) => (label === 'Excluded' ? 'Reason not recorded' : label);

export function reasonGroups(labels: readonly { label: string; count: number }[]): ChartGroup[] {
  const kept = labels.length > MAX_REASONS ? labels.slice(0, MAX_REASONS - 1) : labels;
  const groups: ChartGroup[] = kept.map((l, i) => ({ key: l.label, label: reasonLabel(l.label), count: l.count, color: `--chart-cat-${i + 1}` }));
  if (labels.length > MAX_REASONS) {
    const rest = labels.slice(MAX_REASONS - 1).reduce((sum, l) => sum + l.count, 0);
    if (rest > 0) groups.push({ key: '__other', label: 'Other', count: rest, color: '--color-text-muted' });
  }
  return groups;
}

export function readStyle(storage: Pick<Storage, 'getItem'> | null = safeStorage()): ChartMode {
  try {
    return storage?.getItem(STYLE_KEY) === 'bars' ? 'bars' : 'clusters';
  } catch {
    return 'clusters';
  }
}

export function writeStyle(mode: ChartMode, storage: Pick<Storage, 'setItem'> | null = safeStorage()): void {
  try {
    storage?.setItem(STYLE_KEY, mode);
  } catch {
    // the choice lasts only for this page
  }
}
