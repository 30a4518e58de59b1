// The data extraction's calls of the cloud service, and the lists of projects it starts from.
// Ids go into paths as one encoded segment each (see `segment`).
import { apiBlob, apiUrl } from '../../shell/kit/api/client';
import { api_endpoints as e } from '../../shell/kit/api/endpoints';
import { get, post, put } from '../../shell/kit/api/methods';
import { segment, withQuery, type Id } from '../../shell/kit/api/paths';
import type { Job } from '../../workspace';

const extractionPath = (id: Id) => `${e.extraction}${segment(id)}`;

export interface ListJobsOptions {
  limit?: number;
  offset?: number;
  scope?: 'mine' | 'all';
}
export const listJobs = (token: string, { limit = 200, offset = 0, scope = 'mine' }: ListJobsOptions = {}) =>
  get<Job[] | { jobs: Job[] }>(
    withQuery(e.user_jobs, [
      ['limit', limit],
      ['offset', offset],
      ['scope', scope],
    ]),
    token,
  );

export const startExtractionFromJob = async (token: string, job: Id, documentIds?: readonly Id[]) =>
  post(`${e.job_results}${segment(job)}${e.job_extraction_suffix}`, token, documentIds && documentIds.length > 0 ? { document_ids: documentIds } : {});

export const createExtraction = (token: string, body: unknown) => post(e.extraction.slice(0, -1), token, body);
export const getExtraction = async (token: string, id: Id) => get(extractionPath(id), token);
export const draftExtractionForm = async (token: string, id: Id, notes: string) => post(`${extractionPath(id)}/form/draft`, token, { notes: notes === '' ? null : notes });
export const saveExtractionForm = async (token: string, id: Id, body: unknown) => put(`${extractionPath(id)}/form`, token, body);
export const saveReportCriteria = async (token: string, id: Id, text: string | null) => put(`${extractionPath(id)}${e.job_extraction_report_criteria}`, token, { text });
export const runExtractionPilot = async (token: string, id: Id, documentIds: readonly Id[]) => post(`${extractionPath(id)}/pilot`, token, { document_ids: documentIds });
export const runExtraction = async (token: string, id: Id, expectedFormHash: string) => post(`${extractionPath(id)}/run`, token, { expected_form_hash: expectedFormHash });
export const rebuildHighlights = async (token: string, id: Id) => post(`${extractionPath(id)}/rehighlight`, token, {});
export const getExtractionManifest = async (token: string, id: Id) => get(`${extractionPath(id)}/manifest`, token);
export const getExtractionDocument = async (token: string, id: Id, document: Id, { windows = false }: { windows?: boolean } = {}) =>
  get(withQuery(`${extractionPath(id)}/documents/${segment(document)}`, [['windows', windows ? 1 : undefined]]), token);
/** The full address of a document's PDF, for `loadPdfWithBearer`; sends nothing. */
export const extractionDocumentPdfUrl = (id: Id, document: Id): string => apiUrl(`${extractionPath(id)}/documents/${segment(document)}/pdf`);
export const downloadExtractionReportHtml = async (token: string, id: Id) => apiBlob(`${extractionPath(id)}/report.html`, token);
export const getExtractionReportPdf = async (token: string, id: Id) => get<{ download_url: string }>(`${extractionPath(id)}/report.pdf`, token);
export const downloadExtractionMatrix = async (token: string, id: Id) => apiBlob(`${extractionPath(id)}/matrix.csv`, token);
