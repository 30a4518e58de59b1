// The cloud service requests of the page. Ids that go into a path are encoded, and an empty, "."
// or ".." id is refused before anything is sent.
import { apiGet, apiPost } from '../../shell/kit/api/client';
import { api_endpoints } from '../../shell/kit/api/endpoints';
import { pathId } from './identifiers';
import type { ProjectResult, MonitorPaper } from './rows';

export const RESULTS_PAGE = 500;
export const RESULTS_MAX_PAGES = 40;

export const listJobs = (token: string) => apiGet<unknown>(`${api_endpoints.user_jobs}?limit=200&offset=0&scope=all`, token);

/** Every result of a project, 500 at a time, at most 40 requests. */
export async function projectResults(projectId: string, token: string): Promise<ProjectResult[]> {
  const id = pathId(projectId);
  const papers: ProjectResult[] = [];
  for (let page = 0; page < RESULTS_MAX_PAGES; page += 1) {
    const offset = page * RESULTS_PAGE;
    const answer = await apiGet<{ papers?: unknown; total?: unknown }>(
      `${api_endpoints.job_results}${id}/results/?limit=${RESULTS_PAGE}&offset=${offset}&include_reasoning=false`,
      token,
    );
    const batch = Array.isArray(answer?.papers) ? (answer.papers as ProjectResult[]) : [];
    papers.push(...batch);
    const total = typeof answer?.total === 'number' ? answer.total : 0;
    if (batch.length === 0 || offset + RESULTS_PAGE >= total) break;
  }
  return papers;
}

export const listMonitors = (token: string) => apiGet<unknown>(api_endpoints.pv_monitors, token);

export async function monitorPapers(monitorId: string, token: string): Promise<MonitorPaper[]> {
  const answer = await apiGet<{ items?: unknown }>(`${api_endpoints.pv_monitors}/${pathId(monitorId)}/to_retrieve`, token);
  return Array.isArray(answer?.items) ? (answer.items as MonitorPaper[]) : [];
}

export interface UploadSlot {
  upload_url: string;
  document_id: string;
}

export async function uploadSlot(filename: string, size: number, token: string): Promise<UploadSlot> {
  const answer = await apiPost<{ uploads?: UploadSlot[] }>(api_endpoints.full_text_uploads, token, {
    files: [{ filename, size_bytes: size }],
  });
  const slot = answer?.uploads?.[0];
  if (!slot || typeof slot.upload_url !== 'string' || typeof slot.document_id !== 'string') {
    throw new Error('The service gave no upload slot.');
  }
  return slot;
}

export const confirmUpload = (documentId: string, pages: number | null, token: string) =>
  apiPost(api_endpoints.full_text_uploads_confirm, token, {
    document_ids: [documentId],
    page_counts: pages === null ? {} : { [documentId]: pages },
  });

export const attachMonitorPdf = (monitorId: string, itemId: string, documentId: string, token: string) =>
  apiPost(`${api_endpoints.pv_monitors}/${pathId(monitorId)}/items/${pathId(itemId)}/pdf`, token, { document_id: documentId });
