// @vitest-environment node
import { describe } from 'vitest';

import { itRefusesIdsNamingNoResource, itSendsEach, recordingService, T } from '../../tests/recording-service';
import * as api from './discovery-calls';

const servers = recordingService();

describe('the discovery calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    ['patent id with a slash and a blank', () => api.getPatent(T, 'US/123 A'), 'GET', 'discovery/patent/US%2F123%20A', null],
    ['patent with a source', () => api.getPatent(T, 'EP1', { source_db: 'a&b' }), 'GET', 'discovery/patent/EP1?source_db=a%26b', null],
    ['discovery export records', () => api.getDiscoveryExportRecords(T, 'x1'), 'GET', 'discovery/export/x1/records?offset=0&limit=10', null],
  ]);
});

describe('ids that name no resource', () => {
  itRefusesIdsNamingNoResource(servers, [['patent', (id) => api.getPatent(T, id)]]);
});
