// @vitest-environment node
import { describe } from 'vitest';

import { itSendsEach, T, recordingService } from '../../../tests/recording-service';
import * as api from './profile-calls';

const servers = recordingService();

describe("the account page's calls send each operation to its endpoint", () => {
  itSendsEach(servers, [
    ['credit history cursor', () => api.getCreditHistory(T, { cursor: 'a+b/c=' }), 'GET', 'user/credits/history?limit=50&cursor=a%2Bb%2Fc%3D', null],
    ['theme preference', () => api.saveThemePreference(T, 'sepia'), 'PATCH', 'user/preferences', { theme_preference: 'sepia' }],
  ]);
});
