// @vitest-environment node
import { describe } from 'vitest';

import { itSendsEach, recordingService, T } from '../../../tests/recording-service';
import * as api from './sharing-calls';

const servers = recordingService();

describe('the sharing calls send each operation to its endpoint', () => {
  itSendsEach(servers, [['remove a shared person by e-mail', () => api.removeSharedPerson(T, 'j1', 'a+b@x.org'), 'DELETE', 'sharing/j1/a%2Bb%40x.org', null]]);
});
