// @vitest-environment node
import { describe } from 'vitest';

import { itSendsEach, T, recordingService } from '../../../tests/recording-service';
import * as api from './notification-calls';

const servers = recordingService();

describe('the inbox calls send each operation to its endpoint', () => {
  itSendsEach(servers, [['inbox with no options', () => api.getInbox(T), 'GET', 'notifications?limit=30&offset=0', null]]);
});
