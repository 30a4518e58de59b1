// @vitest-environment node
import { describe, expect, it } from 'vitest';

import { PREFIX, recordingService } from '../../../tests/recording-service';
import * as api from './account-calls';

const servers = recordingService();

describe("the signed-in user's own calls", () => {
  it('resend-verification is public and drops the answer', async () => {
    const { service } = servers;
    service.state.reply = (_req, res) => res.end('{"queued":true}');
    await expect(api.resendVerification('a@b.org')).resolves.toBeUndefined();
    expect(service.seen[0]).toMatchObject({ method: 'POST', url: `${PREFIX}account/resend-verification` });
    expect(service.seen[0]!.headers.authorization).toBeUndefined();
  });
});
