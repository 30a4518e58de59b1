// @vitest-environment node
import { describe } from 'vitest';

import { itRefusesIdsNamingNoResource, itSendsEach, recordingService, T } from '../../tests/recording-service';
import * as api from './screening-calls';

const servers = recordingService();

describe('the screening calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    ['job id that would change the endpoint', () => api.getJobSetup(T, 'a/b?c#d'), 'GET', 'jobs/a%2Fb%3Fc%23d/setup', null],
    ['abstract screening without a body', () => api.submitAbstractScreening(T), 'POST', 'process_abstracts', null],
  ]);
});

describe('ids that name no resource', () => {
  itRefusesIdsNamingNoResource(servers, [['job set-up', (id) => api.getJobSetup(T, id)]]);
});
