import assert from 'node:assert/strict';
import { test } from 'node:test';

import { api, control, signIn, useStandins } from './helpers.mjs';

// The web app's development settings may name one address for both; the issuer then answers
// on the service's port at every path outside /api/.
const s = useStandins({ issuerPort: 'api' });

test('one port serves both: sign-in, tokens the service accepts, and counts kept apart', async () => {
  assert.equal(s().issuer.url, s().api.url);
  const meta = await (await fetch(`${s().api.url}/.well-known/openid-configuration`)).json();
  assert.equal(meta.issuer, `${s().api.url}/`);

  const { access_token: token, refresh_token: rt } = await signIn(s());
  assert.ok(rt);
  const res = await api(s(), 'user/credits', { token });
  assert.equal(res.status, 200);

  const report = await control(s(), 'requests');
  assert.equal(report.counts.issuer['GET /authorize'], 1);
  assert.equal(report.counts.api['GET /api/v1/user/credits'], 1);
  assert.equal(report.counts.api['GET /authorize'], undefined);
});
