// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { itRefusesIdsNamingNoResource, itSendsEach, PREFIX, T, recordingService } from '../../tests/recording-service';
import * as api from './org-calls';

const servers = recordingService();

describe('the organisation console calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    ['activity filters over the defaults', () => api.getActivityLog(T, { action: 'x', limit: '10' }), 'GET', 'organizations/activity?limit=10&offset=0&action=x', null],
    ['activity filters, empty ones left out', () => api.getActivityLog(T, { actor: '', action: 'y' }, 100), 'GET', 'organizations/activity?limit=50&offset=100&action=y', null],
    ['activity file without filters', () => api.downloadActivityLog(T), 'GET', 'organizations/activity.csv', null],
    ['resend an invitation sends no body', () => api.resendInvitation(T, 'i1'), 'POST', 'organizations/invitations/i1/resend', null],
    ['change a member role', () => api.changeMemberRole(T, 'm/1', 'org_admin'), 'PATCH', 'organizations/members/m%2F1/role', { org_role: 'org_admin' }],
    ['packs for a member', () => api.buyPacksForMember(T, 'm 1', 2), 'POST', 'organizations/members/m%201/credits/checkout', { packs: 2 }],
  ]);

  it('multipart uploads send one "file" field with the file', async () => {
    await api.uploadOrganisationLogo(T, new Blob(['PNGDATA'], { type: 'image/png' }), 'logo.png');
    const [request] = servers.service.seen;
    expect(request).toMatchObject({ method: 'PUT', url: `${PREFIX}organizations/logo` });
    expect(request!.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
    expect(request!.body).toMatch(/name="file"; filename="logo.png"/);
    expect(request!.body).toContain('PNGDATA');
  });
});

describe('ids that name no resource', () => {
  itRefusesIdsNamingNoResource(servers, [['member removal', (id) => api.removeMember(T, id)]]);
});
