// @vitest-environment node
import { describe } from 'vitest';

import { itSendsEach, T, recordingService } from '../../tests/recording-service';
import * as api from './admin-calls';

const servers = recordingService();

describe('the platform administration calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    ['staff credit history of a user', () => api.adminCreditHistory(T, 'u 1', { limit: 10 }), 'GET', 'admin/users/u%201/credits/history?limit=10', null],
    ['organisation exports by organisation', () => api.adminOrganisationExports(T, { organizationId: 'o/1' }), 'GET', 'admin/org-exports?organization_id=o%2F1', null],
    ['users list always carries all three', () => api.adminListUsers(T), 'GET', 'admin/users?search=&limit=50&offset=0', null],
    ['onboardings always say include_closed', () => api.adminListOnboardings(T), 'GET', 'admin/onboardings?include_closed=false', null],
    ['model spend by month', () => api.adminModelSpend(T, { month: '2026-01' }), 'GET', 'admin/metrics/llm_spend?limit=100&month=2026-01', null],
    ['schedule a deletion without a reason', () => api.adminScheduleDeletion(T, 'u1', ''), 'POST', 'admin/users/u1/schedule_deletion', { reason: null }],
    ['admin organisation contact', () => api.adminSetPrimaryContact(T, 'o1', 'p@x.org'), 'PATCH', 'admin/organizations/o1/contact', { primary_contact_email: 'p@x.org' }],
  ]);
});
