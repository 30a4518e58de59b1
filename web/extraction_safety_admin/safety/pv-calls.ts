// One thin wrapper per drug-safety call of the cloud service, plus the quick search the drug
// monitors use. Ids go into paths as one encoded segment (see `segment`); queries are built in
// the order the service documents.
import { apiBlob, apiGet, apiPost, apiRequest, apiUrl } from '../../shell/kit/api/client';
import { segment, withQuery, type Id } from '../../shell/kit/api/paths';
import type { Download } from '../../shell/kit/api/methods';
import type { UploadSlot } from '../../shell/kit/upload/upload-calls';
import type { MonitorRecord } from './monitor-wording';
import type { Monitor, MonitorDetail, MonitorRun, MonitorSource, PreviewAnswer, QuickSearchAnswer, RunPapersAnswer } from './monitors/monitor-records';
import type { LabelAvailability, PvCaseDetail, PvCheck, PvLabelCounts, PvRouteSummary, SettingsRequest, StandardCriteria } from './pv-records';

const job = (id: Id) => `pv/jobs/${segment(id)}`;
const patient = (id: Id) => `pv/patients/${segment(id)}`;
const article = (id: Id) => `pv/articles/${segment(id)}`;
const monitor = (id: Id) => `pv/monitors/${segment(id)}`;

export interface CreateCheckBody {
  drug: string;
  document_ids: string[];
  title: string;
  settings: SettingsRequest;
  contains_phi?: boolean;
}

export const createCheck = async (token: string, body: CreateCheckBody) => apiPost<{ job_id: string }>('pv/jobs', token, body);

export const requestPvUploadSlots = async (token: string, files: ReadonlyArray<{ filename: string; size_bytes: number }>, containsPhi?: boolean) =>
  apiPost<{ uploads?: Array<Partial<UploadSlot>> | null }>('pv/uploads', token, containsPhi === undefined ? { files } : { files, contains_phi: containsPhi });

export const confirmPvUploads = async (token: string, documentIds: readonly string[]) =>
  apiPost<{ documents?: Array<{ pages?: number | null }> | null }>('pv/uploads/confirm', token, { document_ids: documentIds });

export const getStandardCriteria = async (token: string) => apiGet<StandardCriteria>('pv/criteria/standard', token);
export const getLabelAvailability = async (token: string, drug: string) => apiGet<LabelAvailability>(withQuery('pv/labels/available', [['drug', drug]]), token);

export const retryFailedArticles = async (token: string, jobId: Id) => apiPost(`${job(jobId)}/retry_failed`, token, {});
export const getCheck = async (token: string, jobId: Id) => apiGet<PvCheck>(job(jobId), token);
export const getRouteSummary = async (token: string, jobId: Id, route: string) => apiGet<PvRouteSummary>(withQuery(`${job(jobId)}/summary`, [['route', route]]), token);

export interface CaseListQuery {
  queue?: string | null;
  q?: string | null;
  country?: string | null;
  label?: string | null;
  status?: string | null;
  sort?: 'due' | 'article' | null;
  check?: string | null;
  interest?: string | null;
}

const present = (v: string | null | undefined) => (v === null || v === undefined || v === '' ? undefined : v);

/** The case list's query: the route first, then each given filter in the service's order. */
export function caseListPath(jobId: Id, query: CaseListQuery = {}): string {
  const order = ['queue', 'q', 'country', 'label', 'status', 'sort', 'check', 'interest'] as const;
  return withQuery(`${job(jobId)}/patients`, [['route', 'valid_case'], ...order.map((k) => [k, present(query[k])] as const)]);
}

export const listCases = async (token: string, jobId: Id, query?: CaseListQuery) => apiGet<unknown[]>(caseListPath(jobId, query), token);
export const getQueueCounts = async (token: string, jobId: Id) => apiGet<Record<string, unknown>>(`${job(jobId)}/queues`, token);
export const saveCaseReview = async (token: string, patientId: Id, body: { status: string; note: string }) =>
  apiRequest<{ status: string; note: string; by_name?: string | null; at?: string | null }>('PATCH', `${patient(patientId)}/review`, token, body);
export const getLabelCounts = async (token: string, jobId: Id) => apiGet<PvLabelCounts>(`${job(jobId)}/labels`, token);
export const getCaseDetail = async (token: string, patientId: Id) => apiGet<PvCaseDetail>(patient(patientId), token);
export const getArticlePassages = async (token: string, articleId: Id) =>
  apiGet<Array<{ id: string; section?: string | null; page?: number | null; text: string }>>(`${article(articleId)}/passages`, token);
export const downloadArticlePdf = async (token: string, articleId: Id): Promise<Download> => apiBlob(`${article(articleId)}/pdf`, token);
/** The full address of an article's PDF, for the evidence viewer that loads it with the token. */
export const articlePdfUrl = (articleId: Id) => apiUrl(`${article(articleId)}/pdf`);
export const downloadCasesCsv = async (token: string, jobId: Id): Promise<Download> => apiBlob(`${job(jobId)}/export.csv`, token);
export const downloadCheckReport = async (token: string, jobId: Id): Promise<Download> => apiBlob(`${job(jobId)}/report.pdf`, token);
export const downloadCiomsDraft = async (token: string, patientId: Id): Promise<Download> => apiBlob(`${patient(patientId)}/cioms.pdf`, token);

// ---- Monitors ----

export const downloadMonitorRunReport = async (token: string, monitorId: Id, runId: Id): Promise<Download> =>
  apiBlob(`${monitor(monitorId)}/runs/${segment(runId)}/report.pdf`, token);
export const downloadMonitorReport = async (token: string, monitorId: Id): Promise<Download> => apiBlob(`${monitor(monitorId)}/report.pdf`, token);
export const listPvMonitors = async (token: string) => apiGet<MonitorRecord[]>('pv/monitors', token);
export const getMonitor = async (token: string, monitorId: Id) => apiGet<MonitorDetail>(monitor(monitorId), token);
export const createMonitor = async (token: string, body: unknown) => apiPost<Monitor>('pv/monitors', token, body);
export const updateMonitor = async (token: string, monitorId: Id, changes: unknown) => apiRequest<Monitor>('PATCH', monitor(monitorId), token, changes);
export const deleteMonitor = async (token: string, monitorId: Id) => apiRequest('DELETE', monitor(monitorId), token);
export const runMonitor = async (token: string, monitorId: Id) => apiPost<MonitorRun>(`${monitor(monitorId)}/run`, token, {});
export const getMonitorRunPapers = async (token: string, monitorId: Id, runId: Id, status?: string | null) =>
  apiGet<RunPapersAnswer>(
    withQuery(`${monitor(monitorId)}/runs/${segment(runId)}/papers`, [
      ['limit', 500],
      ['status', present(status ?? undefined)],
    ]),
    token,
  );
export const getMonitorSources = async (token: string) => apiGet<MonitorSource[]>('pv/monitors/sources', token);

export interface PreviewBody {
  drug: string;
  query: string;
  sources: string[];
  searches?: unknown[];
}
export const previewMonitor = async (token: string, { searches, ...rest }: PreviewBody) =>
  apiPost<PreviewAnswer>('pv/monitors/preview', token, searches && searches.length > 0 ? { ...rest, searches } : rest);

export const retrievalListPath = (monitorId: Id, { abstracts = false, includeOlder = false }: { abstracts?: boolean; includeOlder?: boolean } = {}) =>
  withQuery(`${monitor(monitorId)}/to_retrieve`, [
    ['abstracts', abstracts ? 'true' : undefined],
    ['include_older', includeOlder ? 'true' : undefined],
  ]);
export const getRetrievalList = async (token: string, monitorId: Id, flags?: { abstracts?: boolean; includeOlder?: boolean }) => apiGet(retrievalListPath(monitorId, flags), token);
export const downloadRetrievalList = async (token: string, monitorId: Id, format: string, scope = 'recommended'): Promise<Download> =>
  apiBlob(withQuery(`${monitor(monitorId)}/to_retrieve.${segment(format)}`, [['scope', scope]]), token);
export const decideRetrievalItems = async (token: string, monitorId: Id, itemIds: readonly string[], decision: 'get' | 'skip' | null) =>
  apiRequest('PATCH', `${monitor(monitorId)}/to_retrieve`, token, { item_ids: itemIds, decision });
export const triageRetrievalList = async (token: string, monitorId: Id) => apiPost(`${monitor(monitorId)}/to_retrieve/triage`, token, {});
export const matchRetrievalDocuments = async (token: string, monitorId: Id, documentIds: readonly string[]) =>
  apiPost(`${monitor(monitorId)}/to_retrieve/match`, token, { document_ids: documentIds });
export const addRetrievalItem = async (token: string, monitorId: Id, item: unknown) => apiPost(`${monitor(monitorId)}/to_retrieve/add_new`, token, item);
export const attachItemPdf = async (token: string, monitorId: Id, itemId: Id, documentId: string) =>
  apiPost(`${monitor(monitorId)}/items/${segment(itemId)}/pdf`, token, { document_id: documentId });

// ---- Quick search ----

export interface QuickSearchInput {
  drug?: string | null;
  focus?: string | null;
  aliases?: readonly string[] | null;
  sources: readonly string[];
}

export function quickSearchBody({ drug, focus, aliases, sources }: QuickSearchInput): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  const d = (drug ?? '').trim();
  if (d !== '') body.drug = d.slice(0, 200);
  const f = (focus ?? '').trim();
  if (f !== '') body.focus = f.slice(0, 500);
  if (aliases && aliases.length > 0) body.aliases = aliases.slice(0, 10).map((a) => a.slice(0, 80));
  body.sources = [...sources];
  return body;
}

export const quickSearch = async (token: string, input: QuickSearchInput) => apiPost<QuickSearchAnswer>('search_assist/quick', token, quickSearchBody(input));
