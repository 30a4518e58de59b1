// @vitest-environment node
import { describe } from 'vitest';

import { itSendsEach, T, recordingService } from '../../../tests/recording-service';
import * as api from './billing-calls';

const servers = recordingService();

describe('the billing calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    ['billing portal scope is encoded', () => api.openBillingPortal(T, 'org&x=1'), 'POST', 'billing/portal?scope=org%26x%3D1', {}],
    ['billing portal default scope', () => api.openBillingPortal(T), 'POST', 'billing/portal?scope=user', {}],
  ]);
});
