// One duplicate-removal job at a time: start it, poll with growing waits, and abandon it
// quietly when the files change or the page goes away.
import { ApiError, errorMessage } from '../../../shell/kit/api/client';
import type { RecordRow } from './record-set';

export const DEDUPE_FAILED = 'Failed to remove duplicates.';

/** Wait before status request n (from 0): 250 ms, doubling, at most 2 s. */
export function dedupeWait(n: number): number {
  return Math.min(250 * 2 ** n, 2000);
}

export interface DedupeStatus {
  status: string;
  rows?: RecordRow[];
  num_duplicates_removed?: number;
  error_message?: string;
}

export interface DedupeCalls {
  start: (rows: RecordRow[]) => Promise<{ id: string }>;
  status: (id: string) => Promise<DedupeStatus>;
  discard: (id: string) => void;
  sleep?: (ms: number) => Promise<void>;
}

export type DedupeOutcome = { kind: 'complete'; rows: RecordRow[]; removed: number } | { kind: 'failed'; message: string } | { kind: 'abandoned' };

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class DedupeRunner {
  private jobId: string | null = null;
  /** Bumped on every start and cancel, so an answer of an older job is recognised. */
  private generation = 0;

  constructor(private readonly calls: DedupeCalls) {}

  get running(): boolean {
    return this.jobId !== null;
  }

  /** Forgets the job and tells the service, ignoring any failure. */
  cancel(): void {
    this.generation += 1;
    const id = this.jobId;
    this.jobId = null;
    if (id === null) return;
    try {
      this.calls.discard(id);
    } catch {
      // the job ends on its own; nothing to tell the user
    }
  }

  /** `settle` runs once the new rows are known (the removal animation) before the job counts as done. */
  async run(rows: RecordRow[], settle?: (newRows: RecordRow[]) => Promise<void>): Promise<DedupeOutcome> {
    this.cancel();
    const mine = ++this.generation;
    const current = () => this.generation === mine;
    const sleep = this.calls.sleep ?? defaultSleep;
    try {
      const { id } = await this.calls.start(rows);
      if (!current()) {
        this.calls.discard(id);
        return { kind: 'abandoned' };
      }
      this.jobId = id;
      for (let n = 0; ; n += 1) {
        await sleep(dedupeWait(n));
        if (!current()) return { kind: 'abandoned' };
        const answer = await this.calls.status(id);
        if (!current()) return { kind: 'abandoned' };
        if (answer.status === 'complete') {
          const next = Array.isArray(answer.rows) ? answer.rows : rows;
          if (settle) await settle(next);
          if (!current()) return { kind: 'abandoned' };
          this.jobId = null;
          return { kind: 'complete', rows: next, removed: answer.num_duplicates_removed ?? 0 };
        }
        if (answer.status === 'failed') {
          this.jobId = null;
          return { kind: 'failed', message: answer.error_message || DEDUPE_FAILED };
        }
      }
    } catch (error) {
      if (!current()) return { kind: 'abandoned' };
      this.jobId = null;
      return { kind: 'failed', message: error instanceof ApiError ? errorMessage(error, DEDUPE_FAILED) : DEDUPE_FAILED };
    }
  }
}
