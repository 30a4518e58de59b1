// The review dialog's walk through a list: position, done, and an undo that reaches back through
// every choice made in the dialog. Pure steps; the dialog applies the decision each one asks for.
import type { Decision, RetrievalItem } from '../retrieval-model';

export interface UndoEntry {
  id: string;
  index: number;
  decision: RetrievalItem['decision'];
  decidedBy: RetrievalItem['decided_by'];
}

export interface TriageState {
  index: number;
  done: boolean;
  undo: UndoEntry[];
  announcement: string;
}

/** A decision the caller applies as deciding does: "get", "skip", or null for the suggestion. */
export type DecideRequest = [id: string, decision: Decision | null];

export interface Step {
  state: TriageState;
  decide?: DecideRequest;
}

const clamp = (n: number, count: number) => Math.max(0, Math.min(n, count - 1));

export function initialTriage(count: number, start: number): TriageState {
  return { index: count === 0 ? 0 : clamp(start, count), done: false, undo: [], announcement: '' };
}

export function positionText(index: number, count: number): string {
  return `${Math.min(index + 1, count)} of ${count}`;
}

export function currentId(state: TriageState, ids: readonly string[]): string | null {
  return state.done ? null : (ids[state.index] ?? null);
}

export function choose(state: TriageState, ids: readonly string[], items: ReadonlyMap<string, RetrievalItem>, choice: Decision): Step {
  const id = currentId(state, ids);
  const item = id === null ? undefined : items.get(id);
  if (id === null || !item) return { state };
  const undo = [...state.undo, { id, index: state.index, decision: item.decision, decidedBy: item.decided_by }];
  const last = state.index >= ids.length - 1;
  const next = last
    ? { ...state, undo, done: true, announcement: `Marked ${choice}. That was the last paper.` }
    : { ...state, undo, index: state.index + 1, announcement: `Marked ${choice}. ${positionText(state.index + 1, ids.length)}` };
  return { state: next, decide: [id, choice] };
}

export function undoLast(state: TriageState, count: number): Step {
  const entry = state.undo[state.undo.length - 1];
  if (!entry) return { state };
  // Only a reviewer's earlier choice is put back; anything else returns to the service's suggestion.
  const earlier = entry.decidedBy === 'reviewer' && entry.decision !== '' ? entry.decision : null;
  return {
    state: { index: entry.index, done: false, undo: state.undo.slice(0, -1), announcement: `Undone. ${positionText(entry.index, count)}` },
    decide: [entry.id, earlier],
  };
}

export function move(state: TriageState, by: -1 | 1, count: number): TriageState {
  if (state.done) return by === -1 ? { ...state, done: false } : state;
  if (count === 0) return state;
  return { ...state, index: clamp(state.index + by, count) };
}

export type TriageKey = 'get' | 'skip' | 'previous' | 'next' | 'undo' | 'close';

/** The dialog's keys; anything held with Ctrl, Meta or Alt is left to the browser. */
export function keyAction(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): TriageKey | null {
  if (event.ctrlKey || event.metaKey || event.altKey) return null;
  switch (event.key) {
    case 'g':
    case 'G':
      return 'get';
    case 's':
    case 'S':
      return 'skip';
    case 'ArrowLeft':
      return 'previous';
    case 'ArrowRight':
      return 'next';
    case 'u':
    case 'U':
      return 'undo';
    case 'Escape':
      return 'close';
    default:
      return null;
  }
}
