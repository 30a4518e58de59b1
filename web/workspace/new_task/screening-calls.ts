// Starting a screening: abstracts, full texts or a rerun of a project, and the set-up a rerun
// starts from.
import { api_endpoints as e } from '../../shell/kit/api/endpoints';
import { get, post, postBare } from '../../shell/kit/api/methods';
import type { Id } from '../../shell/kit/api/paths';
import { jobPath } from '../projects/job-calls';

type JobType = 'abstract_screening' | 'full_text_screening' | 'data_extraction' | 'discovery_export' | 'pharmacovigilance';
type JobStatus = 'pending' | 'running' | 'complete' | 'failed';

/** The job a submission started. */
export interface StartedJob {
  id: string;
  job_type: JobType;
  status: JobStatus;
  [key: string]: unknown;
}

export const submitAbstractScreening = (token: string, body?: unknown) =>
  body === undefined ? postBare<StartedJob>(e.process_abstracts, token) : post<StartedJob>(e.process_abstracts, token, body);
export const submitFullTextScreening = (token: string, body: unknown) => post<StartedJob>(e.process_full_texts, token, body);
export const getJobSetup = async (token: string, job: Id) => get(`${jobPath(job)}/setup`, token);
export const rerunJob = async (token: string, job: Id, body: unknown) => post(`${jobPath(job)}/rerun`, token, body);
