// The results pages' calls of a project: its screening results and their exports, run history,
// flow diagram, skipped records and the full texts' PDF bundles. Ids go into paths as one
// encoded segment each (see `segment`).
import { apiBlob } from '../../shell/kit/api/client';
import { api_endpoints as e } from '../../shell/kit/api/endpoints';
import { del, get, post, put, type Download } from '../../shell/kit/api/methods';
import { path, segment, withQuery, type Id, type PageOptions } from '../../shell/kit/api/paths';
import { jobPath } from '../projects/job-calls';

export interface RunRecordsOptions extends PageOptions {
  decision?: string;
}

export interface ResultsOptions extends PageOptions {
  include_reasoning?: boolean;
}

export interface ExportOptions {
  format?: string;
  decision?: string;
  includeIds?: readonly Id[];
  excludeIds?: readonly Id[];
}

/**
 * Tells the service an export was made. Never fails: a missing token or a refused request must
 * not disturb the export the user asked for.
 */
export async function recordExport(tokenSource: () => Promise<string | null | undefined>, job: Id, format: string, kind: string): Promise<void> {
  try {
    const token = await tokenSource();
    if (!token) return;
    await post(`${jobPath(job)}/export-events`, token, { format, kind });
  } catch {
    // recording is best effort
  }
}

export const getPrismaFlow = async (token: string, job: Id) => get(`${jobPath(job)}${e.job_prisma_suffix}`, token);
export const savePrismaFlow = async (token: string, job: Id, body: unknown) => put(`${jobPath(job)}${e.job_prisma_suffix}`, token, body);
export const pinRunVersion = async (token: string, job: Id, runVersion: number | string) => post(`${jobPath(job)}/pin`, token, { run_version: runVersion });
export const getRunRecords = async (token: string, job: Id, run: Id, { limit, offset, decision }: RunRecordsOptions = {}) =>
  get(
    withQuery(`${jobPath(job)}/run_history/${segment(run)}/records`, [
      ['limit', limit],
      ['offset', offset],
      ['decision', decision],
    ]),
    token,
  );
export const exportRun = async (token: string, job: Id, run: Id, format = 'csv', decision = 'all'): Promise<Download> =>
  apiBlob(withQuery(`${jobPath(job)}/run_history/${segment(run)}/export.${segment(format)}`, [['decision', decision]]), token);
export const getResults = async (token: string, job: Id, { limit, offset, include_reasoning }: ResultsOptions = {}) =>
  get<{ papers: unknown[]; total: number }>(
    withQuery(`${jobPath(job)}/results/`, [
      ['limit', limit],
      ['offset', offset],
      ['include_reasoning', include_reasoning],
    ]),
    token,
  );
export const getLabelCounts = async (token: string, job: Id) => get(`${jobPath(job)}/label_counts`, token);
export const getFullTextResults = async (token: string, job: Id, { limit, offset, include_reasoning }: ResultsOptions = {}) =>
  get(
    withQuery(`${jobPath(job)}/full_text_results/`, [
      ['limit', limit],
      ['offset', offset],
      ['include_reasoning', include_reasoning],
    ]),
    token,
  );

/** Include beats exclude; with neither, a GET with the decision in the query. */
function exportDownload(endpoint: string, token: string, decision: string, includeIds?: readonly Id[], excludeIds?: readonly Id[]): Promise<Download> {
  if (includeIds && includeIds.length > 0) return apiBlob(endpoint, token, { decision, include_ids: includeIds });
  if (excludeIds && excludeIds.length > 0) return apiBlob(endpoint, token, { decision, exclude_ids: excludeIds });
  return apiBlob(withQuery(endpoint, [['decision', decision]]), token);
}

export const exportResults = async (token: string, job: Id, { format = 'csv', decision = 'all', includeIds, excludeIds }: ExportOptions = {}) =>
  exportDownload(`${jobPath(job)}/export.${segment(format)}`, token, decision, includeIds, excludeIds);
export const exportFullTextResults = async (token: string, job: Id, { decision = 'all', excludeIds }: Omit<ExportOptions, 'format' | 'includeIds'> = {}) =>
  exportDownload(`${jobPath(job)}/full_text_export.csv`, token, decision, undefined, excludeIds);
export const getSkippedRecords = async (token: string, job: Id) => get(`${jobPath(job)}/skipped_records`, token);
export const downloadSkippedRecords = async (token: string, job: Id) => apiBlob(`${jobPath(job)}/skipped_records.csv`, token);

export interface PdfBundle {
  artifact_id: string;
  status: string;
  download_url?: string | null;
  filename?: string | null;
  error_message?: string | null;
  [key: string]: unknown;
}
export const startFullTextPdfBundle = async (token: string, job: Id, body: unknown) => post<PdfBundle>(`${jobPath(job)}/full_text_exports`, token, body);
export const getFullTextPdfBundle = async (token: string, artifact: Id) => get<PdfBundle>(path`full_text_exports/${artifact}`, token);
export const deleteJobPdfs = async (token: string, job: Id) => del(`${jobPath(job)}/pdfs`, token);
