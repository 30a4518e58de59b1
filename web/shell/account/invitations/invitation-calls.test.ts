// @vitest-environment node
import { describe } from 'vitest';

import { itSendsEach, T, recordingService } from '../../../tests/recording-service';
import * as api from './invitation-calls';

const servers = recordingService();

describe('the invitation calls send each operation to its endpoint', () => {
  itSendsEach(servers, [
    ['decline sends no body', () => api.declineInvitation(T, 'i1'), 'POST', 'user/invitations/i1/decline', null],
    ['accept sends {}', () => api.acceptInvitation(T, 'i1'), 'POST', 'user/invitations/i1/accept', {}],
  ]);
});
