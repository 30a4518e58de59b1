// @vitest-environment node
import { describe } from 'vitest';

import { itSendsEach, recordingService, T } from '../../../tests/recording-service';
import * as api from './records-calls';

const servers = recordingService();

describe('the records calls send each operation to its endpoint', () => {
  itSendsEach(servers, [['discard a de-duplication', () => api.discardDeduplication(T, 'x'), 'DELETE', 'deduplicate/x', null]]);
});
