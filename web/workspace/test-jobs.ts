// Job records for the workspace's tests: unique ids and increasing times unless given.
import type { Job } from './projects/jobs';

let seq = 0;

export function makeJob(fields: Partial<Job> & Pick<Job, 'job_type'>): Job {
  seq += 1;
  return { id: `job-${seq}`, status: 'complete', updated_at: new Date(Date.UTC(2026, 0, 1, 0, seq)).toISOString(), ...fields };
}
