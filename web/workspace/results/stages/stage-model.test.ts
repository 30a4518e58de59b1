import { describe, expect, it, vi } from 'vitest';

import { mergeStageStatus, stageHintOf, stageMarkerOf } from './stage-model';

describe('stages', () => {
  it.each([
    [{ status: 'failed' }, 'bad', "Didn't finish"],
    [{ status: 'pending' }, 'running', 'Running'],
    [{ status: 'running' }, 'running', 'Running'],
    [{ status: 'complete', misaligned: true }, 'sync', 'Out of sync'],
    [{ status: 'complete' }, 'done', 'Done'],
    [{ status: 'archived' }, 'done', 'Done'],
  ])('%o is %s, %s', (entry, marker, hint) => {
    expect(stageMarkerOf(entry)).toBe(marker);
    expect(stageHintOf(entry)).toBe(hint);
  });

  const given = {
    current: 'abstracts' as const,
    markers: { abstracts: 'done' as const, full_text: 'todo' as const, extraction: 'todo' as const },
    hints: { abstracts: '3 of 9 included', full_text: 'Ready to start', extraction: 'After full text' },
    existingHints: { full_text: 'Started' },
  };

  it('shows what the view knows until the list arrives', () => {
    const fallback = { full_text: () => undefined };
    const out = mergeStageStatus({ ...given, stages: null, fallbackOpen: fallback });
    expect(out.markers).toEqual(given.markers);
    expect(out.onOpen).toBe(fallback);
  });

  it('a misaligned full text shows sync with the existing-stage hint, and opens it', () => {
    const open = vi.fn();
    const out = mergeStageStatus({ ...given, stages: { full_text: { id: 'ft', status: 'complete', misaligned: true }, extraction: null }, onOpenStage: open });
    expect(out.markers).toEqual({ abstracts: 'done', full_text: 'sync', extraction: 'todo' });
    expect(out.hints).toEqual({ abstracts: '3 of 9 included', full_text: 'Started', extraction: 'After full text' });
    out.onOpen.full_text?.();
    expect(open).toHaveBeenCalledWith('full_text', 'ft');
    expect(out.onOpen.extraction).toBeUndefined();
    expect(out.onOpen.abstracts).toBeUndefined();
  });

  it('without an existing-stage hint reads the entry, and without a way to open opens nothing', () => {
    const out = mergeStageStatus({ ...given, existingHints: {}, stages: { full_text: { id: 'ft', status: 'complete', misaligned: true } } });
    expect(out.hints.full_text).toBe('Out of sync');
    expect(out.onOpen).toEqual({});
  });
});
