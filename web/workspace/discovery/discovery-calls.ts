// The service calls of Discovery and Search Assist. Ids go into paths as one encoded segment
// each (a publication number may hold "/"), query values through URLSearchParams.
import { ApiError, DEFAULT_ERROR_MESSAGE, apiGet } from '../../shell/kit/api/client';
import { api_endpoints as e } from '../../shell/kit/api/endpoints';
import { segment, withQuery } from '../../shell/kit/api/api-request';

export {
  discoverySearch,
  discoverySources,
  downloadDiscoveryExport,
  exportDiscovery,
  getDiscoveryExportJob,
  getDiscoveryExportRecords,
  getPatent,
  getTrademark,
  searchAssist,
  startDiscoveryExportJob,
} from '../../shell/kit/api/api-request';

export const getTrial = (token: string, nctId: string) => apiGet(withQuery(`${e.discovery}/trial/${segment(nctId)}`, []), token);

/**
 * The error to show: an answer that carried no message of the service's own counts as none, so
 * the caller's sentence for that action is shown instead of the client's generic one.
 */
export function serviceError(error: unknown): unknown {
  return error instanceof ApiError && error.message === DEFAULT_ERROR_MESSAGE ? null : error;
}
