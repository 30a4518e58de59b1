// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { PREFIX, recordingService } from '../../../tests/recording-service';
import { ApiError, fetchWithAuth, setApiBaseForTests } from './client';

const servers = recordingService();

describe('the bearer token goes only to the API origin', () => {
  it.each([
    ['another host', () => 'https://other.example/x', () => servers.service.origin],
    ['the API host on another port', () => `${servers.storage.origin}/x`, () => servers.service.origin],
    ['plain http for an https base', () => `http://127.0.0.1:${servers.storage.port}/x`, () => `https://127.0.0.1:${servers.storage.port}`],
    ['a relative address', () => '/api/v1/user/credits', () => servers.service.origin],
  ])('%s is refused before anything is sent', async (_name, url, base) => {
    setApiBaseForTests(base());
    const error = await fetchWithAuth(url(), {}, 'secret').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(servers.storage.seen).toHaveLength(0);
    expect(servers.service.seen).toHaveLength(0);
  });

  it('the API origin itself is reached with the token', async () => {
    await fetchWithAuth(`${servers.service.origin}${PREFIX}x`, {}, 'secret');
    expect(servers.service.seen[0]!.headers.authorization).toBe('Bearer secret');
  });
});
