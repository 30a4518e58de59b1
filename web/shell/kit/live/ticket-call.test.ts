// @vitest-environment node
import { describe } from 'vitest';

import { itSendsEach, T, recordingService } from '../../../tests/recording-service';
import * as api from './ticket-call';

const servers = recordingService();

describe("the live connection's ticket", () => {
  itSendsEach(servers, [['live-connection ticket', () => api.requestWsTicket(T), 'POST', 'ws_ticket', {}]]);
});
