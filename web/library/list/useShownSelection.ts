// The ticked references. Bulk actions work on them, so they are only ever references the list
// shows: whatever hides a row (a search, a filter, a change to the library) also unticks it.
import { useState } from 'react';

import type { Item } from '../../shell/kit/desktop/vault-commands';

/** The ids of `selection` that `shown` lists; the same set when all of them are. */
export function onlyShown(selection: ReadonlySet<string>, shown: readonly Item[]): ReadonlySet<string> {
  if (selection.size === 0) return selection;
  const kept = new Set<string>();
  for (const item of shown) if (selection.has(item.id)) kept.add(item.id);
  return kept.size === selection.size ? selection : kept;
}

/**
 * The selection for the list `shown`. It is pruned while rendering the new list rather than in an
 * effect, so no render (and no click) ever sees ticks of hidden rows.
 */
export function useShownSelection(shown: readonly Item[]) {
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const [prunedFor, setPrunedFor] = useState(shown);
  let current = selection;
  if (prunedFor !== shown) {
    setPrunedFor(shown);
    current = onlyShown(selection, shown);
    if (current !== selection) setSelection(current);
  }
  return [current, setSelection] as const;
}
