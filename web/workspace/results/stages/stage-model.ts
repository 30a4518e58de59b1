// The three stages of a project, their markers and hints, and the merge of what a results view
// knows itself with the stage list the service keeps.
import type { MarkerStatus } from '../../projects/jobs';

export type StageKey = 'abstracts' | 'full_text' | 'extraction';
export const STAGE_ORDER: readonly StageKey[] = ['abstracts', 'full_text', 'extraction'];
export const STAGE_LABELS: Record<StageKey, string> = { abstracts: 'Abstracts', full_text: 'Full text', extraction: 'Extraction' };

export interface StageEntry {
  id: string;
  status: string;
  misaligned?: boolean | null;
}

export type StageList = Partial<Record<StageKey, StageEntry | null>>;
export type StageMap<T> = Partial<Record<StageKey, T>>;

export function stageMarkerOf(entry: { status: string; misaligned?: boolean | null }): MarkerStatus {
  if (entry.status === 'failed') return 'bad';
  if (entry.status === 'pending' || entry.status === 'running') return 'running';
  if (entry.status === 'complete' && entry.misaligned) return 'sync';
  return 'done';
}

export function stageHintOf(entry: { status: string; misaligned?: boolean | null }): string {
  if (entry.status === 'complete' && entry.misaligned) return 'Out of sync';
  switch (entry.status) {
    case 'pending':
    case 'running':
      return 'Running';
    case 'failed':
      return "Didn't finish";
    default:
      return 'Done';
  }
}

export interface MergeInput {
  current: StageKey;
  stages: StageList | null;
  onOpenStage?: (stage: StageKey, jobId: string) => void;
  markers: StageMap<MarkerStatus>;
  hints: StageMap<string>;
  existingHints?: StageMap<string>;
  fallbackOpen?: StageMap<() => void>;
}

export interface StageNavState {
  markers: StageMap<MarkerStatus>;
  hints: StageMap<string>;
  onOpen: StageMap<() => void>;
}

export function mergeStageStatus({ current, stages, onOpenStage, markers, hints, existingHints = {}, fallbackOpen = {} }: MergeInput): StageNavState {
  if (!stages) return { markers, hints, onOpen: fallbackOpen };
  const out: StageNavState = { markers: { ...markers }, hints: { ...hints }, onOpen: {} };
  for (const key of STAGE_ORDER) {
    if (key === current) continue;
    const entry = stages[key];
    if (entry) {
      out.markers[key] = stageMarkerOf(entry);
      out.hints[key] = existingHints[key] ?? stageHintOf(entry);
      if (onOpenStage) out.onOpen[key] = () => onOpenStage(key, entry.id);
    } else {
      out.markers[key] = 'todo';
    }
  }
  return out;
}
