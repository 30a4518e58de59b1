// @vitest-environment node
import { describe } from 'vitest';

import { itRefusesIdsNamingNoResource, itSendsEach, T, recordingService } from '../../../tests/recording-service';
import * as api from './setup-calls';

const servers = recordingService();

describe('the set-up calls send each operation to its endpoint', () => {
  itSendsEach(servers, [['onboarding document file', () => api.getOnboardingDocumentFile(T, 'b1', 'd 2'), 'GET', 'onboarding/b1/documents/d%202/file', null]]);
});

describe('ids that name no resource', () => {
  itRefusesIdsNamingNoResource(servers, [['onboarding document', (id) => api.removeOnboardingDocument(T, 'b1', id)]]);
});
