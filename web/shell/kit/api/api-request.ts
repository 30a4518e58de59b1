// Typed requests for every family of the cloud service, all through the REST client.
import { ApiError, apiBlob, apiCall } from './client';
import { api_endpoints as e } from './endpoints';
import { del, get, multipart, patch, post, postBare, put, type Download } from './methods';
import { path, segment, withQuery, type Id, type PageOptions } from './paths';

export { INVALID_ID_MESSAGE, path, segment, withQuery, type CursorOptions, type Id, type PageOptions } from './paths';
export { type Download } from './methods';

export const UPLOAD_FAILED_MESSAGE = 'The upload failed. Please try again.';

const jobPath = (job: Id) => `${e.job_results}${segment(job)}`;

// ---- Jobs and screening ----

export type JobType = 'abstract_screening' | 'full_text_screening' | 'data_extraction' | 'discovery_export' | 'pharmacovigilance';
export type JobStatus = 'pending' | 'running' | 'complete' | 'failed';
export interface Job {
  id: string;
  job_type: JobType;
  status: JobStatus;
  [key: string]: unknown;
}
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

export const submitAbstractScreening = (token: string, body?: unknown) =>
  body === undefined ? postBare<Job>(e.process_abstracts, token) : post<Job>(e.process_abstracts, token, body);
export const submitFullTextScreening = (token: string, body: unknown) => post<Job>(e.process_full_texts, token, body);
export const getJobSetup = async (token: string, job: Id) => get(`${jobPath(job)}/setup`, token);
export const rerunJob = async (token: string, job: Id, body: unknown) => post(`${jobPath(job)}/rerun`, token, body);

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

export const deleteJob = async (token: string, job: Id) => del(jobPath(job), token);
export const setJobLogo = async (token: string, job: Id, body: unknown) => put(`${jobPath(job)}${e.job_logo_suffix}`, token, body);
export const getJobStages = async (token: string, job: Id) => get(`${jobPath(job)}${e.job_stages_suffix}`, token);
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

// ---- Uploads and documents ----

export interface UploadSlot {
  document_id: string;
  upload_url: string;
  headers: Record<string, string>;
}
export interface UploadFileEntry {
  filename: string;
  size_bytes: number;
}

export const requestUploadSlots = (token: string, files: readonly UploadFileEntry[], containsPhi?: boolean) =>
  post<{ uploads: UploadSlot[] }>(e.full_text_uploads, token, containsPhi === undefined ? { files } : { files, contains_phi: containsPhi });

/**
 * Sends a file to a pre-signed storage slot: only the slot's headers, never the user's token
 * or cookies (the storage is not the service).
 */
export async function uploadToSlot(slot: Pick<UploadSlot, 'upload_url' | 'headers'>, body: Blob): Promise<void> {
  let url: URL;
  try {
    url = new URL(slot.upload_url);
  } catch {
    throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  const response = await fetch(url, { method: 'PUT', headers: { ...slot.headers }, body, credentials: 'omit', referrerPolicy: 'no-referrer' });
  if (!response.ok) throw new ApiError(response.status, UPLOAD_FAILED_MESSAGE);
}

export const confirmUploads = (token: string, documentIds: readonly Id[], pageCounts: Record<string, number> = {}) =>
  post(e.full_text_uploads_confirm, token, { document_ids: documentIds, page_counts: pageCounts });

/** One file of an upload: a blob sent from the page, or anything else sent by `send` (the desktop's library). */
export interface UploadSource {
  filename: string;
  size: number;
  file?: Blob;
  send?: (uploadUrl: string) => Promise<void>;
  pageCount?: number;
}

/**
 * The whole hand-shake: slots for the batch, each file to its slot, then one confirm for the
 * batch, or one per document when the service refuses the batch. Resolves with the document ids
 * in the order of `sources`.
 */
export async function uploadDocuments(token: string, sources: readonly UploadSource[], containsPhi?: boolean): Promise<string[]> {
  const { uploads } = await requestUploadSlots(
    token,
    sources.map((s) => ({ filename: s.filename, size_bytes: s.size })),
    containsPhi,
  );
  if (!Array.isArray(uploads) || uploads.length !== sources.length) throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  for (const [index, source] of sources.entries()) {
    const slot = uploads[index]!;
    if (source.send) await source.send(slot.upload_url);
    else if (source.file) await uploadToSlot(slot, source.file);
    else throw new ApiError(0, UPLOAD_FAILED_MESSAGE);
  }
  const ids = uploads.map((slot) => slot.document_id);
  const counts: Record<string, number> = {};
  sources.forEach((s, i) => {
    if (s.pageCount !== undefined) counts[ids[i]!] = s.pageCount;
  });
  try {
    await confirmUploads(token, ids, counts);
  } catch (error) {
    if (!(error instanceof ApiError) || ids.length < 2) throw error;
    for (const id of ids) await confirmUploads(token, [id], counts[id] === undefined ? {} : { [id]: counts[id] });
  }
  return ids;
}

export const parseDocument = (token: string, file: Blob, filename?: string) => multipart('POST', e.parse_documents, token, file, filename);
export const startDeduplication = (token: string, rows: unknown[]) => post(e.deduplicate, token, { rows });
export const getDeduplication = async (token: string, id: Id) => get(`${e.deduplicate}/${segment(id)}`, token);
/** Sent with keep-alive so it still arrives while the page unloads. */
export const discardDeduplication = async (token: string, id: Id) => apiCall(`${e.deduplicate}/${segment(id)}`, token, { method: 'DELETE', keepalive: true });

// ---- Search and discovery ----

export const searchAssist = (token: string, body: unknown) => post(e.search_assist, token, body);
export const discoverySearch = (token: string, body: unknown) => post(e.discovery, token, body);
export const discoverySources = (token: string) => get(`${e.discovery}/sources`, token);
export const getPatent = async (token: string, id: Id, { source_id, source_db }: { source_id?: string; source_db?: string } = {}) =>
  get(
    withQuery(`${e.discovery}/patent/${segment(id)}`, [
      ['source_id', source_id],
      ['source_db', source_db],
    ]),
    token,
  );
export const getTrademark = async (token: string, id: Id, { title }: { title?: string } = {}) =>
  get(withQuery(`${e.discovery}/trademark/${segment(id)}`, [['title', title]]), token);
export const exportDiscovery = (token: string, body: unknown) => apiBlob(`${e.discovery}/export`, token, body ?? {});
export const startDiscoveryExportJob = (token: string, body: unknown) => post(`${e.discovery}/export/job`, token, body);
export const getDiscoveryExportJob = async (token: string, id: Id) => get(`${e.discovery}/export/job/${segment(id)}`, token);
export const getDiscoveryExportRecords = async (token: string, id: Id, { offset = 0, limit = 10 }: PageOptions = {}) =>
  get(
    withQuery(`${e.discovery}/export/${segment(id)}/records`, [
      ['offset', offset],
      ['limit', limit],
    ]),
    token,
  );
export const downloadDiscoveryExport = async (token: string, id: Id) => apiBlob(`${e.discovery}/export/${segment(id)}/download`, token);

// ---- Sharing and comments ----

export const getSharing = async (token: string, job: Id) => get(`${e.sharing}/${segment(job)}`, token);
export const saveSharing = async (token: string, job: Id, body: unknown) => put(`${e.sharing}/${segment(job)}`, token, body);
export const removeSharedPerson = async (token: string, job: Id, email: string) => del(`${e.sharing}/${segment(job)}/${segment(email)}`, token);
export const transferOwnership = async (token: string, job: Id, email: string) => post(`${e.sharing}/${segment(job)}/transfer`, token, { email });

export interface CommentsOptions extends PageOptions {
  about_run_version?: number | string;
}
export interface CommentsPage {
  comments: unknown[];
  can_comment: boolean;
  last_read_at: string | null;
  total: number;
  limit: number;
}
export const getComments = async (token: string, job: Id, { about_run_version, limit, offset }: CommentsOptions = {}) =>
  get<CommentsPage>(
    withQuery(`${e.comments}/${segment(job)}`, [
      ['about_run_version', about_run_version],
      ['limit', limit],
      ['offset', offset],
    ]),
    token,
  );
export const postComment = async (token: string, job: Id, body: unknown) => post(`${e.comments}/${segment(job)}`, token, body);
export const editComment = async (token: string, job: Id, comment: Id, body: string) => patch(`${e.comments}/${segment(job)}/${segment(comment)}`, token, { body });
export const deleteComment = async (token: string, job: Id, comment: Id) => del(`${e.comments}/${segment(job)}/${segment(comment)}`, token);
export const markCommentsRead = async (token: string, job: Id) => post(`${e.comments}/${segment(job)}/read`, token, {});
