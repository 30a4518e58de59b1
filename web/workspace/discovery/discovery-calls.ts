// The service calls of Discovery and Search Assist. Ids go into paths as one encoded segment
// each (a publication number may hold "/"), query values through URLSearchParams.
import { ApiError, DEFAULT_ERROR_MESSAGE, apiBlob, apiGet } from '../../shell/kit/api/client';
import { api_endpoints as e } from '../../shell/kit/api/endpoints';
import { get, post } from '../../shell/kit/api/methods';
import { segment, withQuery, type Id, type PageOptions } from '../../shell/kit/api/paths';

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

export const getTrial = (token: string, nctId: string) => apiGet(withQuery(`${e.discovery}/trial/${segment(nctId)}`, []), token);

/**
 * The error to show: an answer that carried no message of the service's own counts as none, so
 * the caller's sentence for that action is shown instead of the client's generic one.
 */
export function serviceError(error: unknown): unknown {
  return error instanceof ApiError && error.message === DEFAULT_ERROR_MESSAGE ? null : error;
}
