// @vitest-environment node
import { describe } from 'vitest';

import { itRefusesIdsNamingNoResource, itSendsEach, recordingService, T } from '../../../tests/recording-service';
import * as api from './comment-calls';

const servers = recordingService();

describe('the comment calls send each operation to its endpoint', () => {
  itSendsEach(servers, [['comments of a run version', () => api.getComments(T, 'j1', { about_run_version: 3 }), 'GET', 'comments/j1?about_run_version=3', null]]);
});

describe('ids that name no resource', () => {
  itRefusesIdsNamingNoResource(servers, [['comment edit', (id) => api.editComment(T, 'j1', id, 'x')]]);
});
