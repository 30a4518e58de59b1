// The job-list and job-maintenance calls of the workspace. Every id goes into its path as one
// encoded segment (see `segment`).
import { apiGet, apiRequest } from '../../shell/kit/api/client';
import { api_endpoints } from '../../shell/kit/api/endpoints';
import { segment, type Id } from '../../shell/kit/api/paths';
import type { Job } from './jobs';

/** A project's path, with what follows it. */
export const jobPath = (jobId: Id, suffix = ''): string => `${api_endpoints.job_results}${segment(jobId)}${suffix}`;

export type JobScope = 'mine' | 'shared';

function jobsOf(answer: unknown, scope: JobScope): Job[] {
  if (Array.isArray(answer)) return scope === 'mine' ? (answer as Job[]) : [];
  const jobs = (answer as { jobs?: unknown } | null)?.jobs;
  return Array.isArray(jobs) ? (jobs as Job[]) : [];
}

export async function listJobs(token: string, scope: JobScope = 'mine', limit = 200, offset = 0): Promise<Job[]> {
  const query = new URLSearchParams({ limit: String(limit), offset: String(offset), scope });
  const jobs = jobsOf(await apiGet(`${api_endpoints.user_jobs}?${query.toString()}`, token), scope);
  // A shared record that does not say the user's right is only viewed.
  return scope === 'shared' ? jobs.map((job) => (job.access ? job : { ...job, access: 'viewer' })) : jobs;
}

export async function deleteJob(token: string, jobId: string): Promise<unknown> {
  return apiRequest('DELETE', jobPath(jobId), token);
}

export async function setJobLogo(token: string, jobId: string, logo: { icon: string; color: string }): Promise<unknown> {
  return apiRequest('PUT', jobPath(jobId, api_endpoints.job_logo_suffix), token, { icon: logo.icon, color: logo.color });
}

export interface RetractionItem {
  id: string;
  title?: string | null;
  doi?: string | null;
  retraction?: {
    kind?: string;
    date?: string | null;
    notice_doi?: string | null;
    reason?: string | null;
    source?: string | null;
    detected_at?: string | null;
    identifier?: { type?: string; value?: string; guessed?: boolean } | null;
  } | null;
}

export interface RetractionsRecord {
  supported: boolean;
  living: boolean;
  living_checked_at: string | null;
  items: RetractionItem[];
}

export async function getRetractions(token: string, jobId: string): Promise<RetractionsRecord> {
  return apiGet<RetractionsRecord>(jobPath(jobId, '/retractions'), token);
}

export async function setLiving(token: string, jobId: string, living: boolean): Promise<RetractionsRecord> {
  return apiRequest<RetractionsRecord>('PATCH', jobPath(jobId, '/living'), token, { living });
}

export interface StageJob {
  id: string;
  status: string;
  misaligned?: boolean;
}

export async function getStages(token: string, jobId: string): Promise<Partial<Record<'abstracts' | 'full_text' | 'extraction', StageJob | null>>> {
  return apiGet(jobPath(jobId, api_endpoints.job_stages_suffix), token);
}
