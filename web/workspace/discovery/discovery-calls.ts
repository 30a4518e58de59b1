// The service calls of Discovery and Search Assist. Ids go into paths as one encoded segment
// each (a publication number may hold "/"), query values through URLSearchParams.
import { apiGet } from '../../shell/api/client';
import { api_endpoints as e } from '../../shell/api/endpoints';
import { segment, withQuery } from '../../shell/api/api-request';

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
} from '../../shell/api/api-request';

export const getTrial = (token: string, nctId: string) => apiGet(withQuery(`${e.discovery}/trial/${segment(nctId)}`, []), token);
