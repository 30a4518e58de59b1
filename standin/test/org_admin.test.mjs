import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { api, control, signIn, useStandins } from './helpers.mjs';
import { ORG_ADMIN_PATHS } from './org-admin-paths.mjs';

const s = useStandins();
let token;
const asRole = (role, fixture = 'subscription', extra = {}) => control(s(), 'org-admin', { role, fixture, ...extra });

beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

describe('admin gate', () => {
  for (const role of ['researcher', 'student', 'unlimited']) {
    test(`a ${role} member gets 403 on every organisation path`, async () => {
      await asRole(role, 'contract');
      for (const [method, path, body] of ORG_ADMIN_PATHS) {
        const reply = await api(s(), path, { token, method, body });
        assert.equal(reply.status, 403, `${method} ${path}`);
      }
      const state = await control(s(), 'state');
      assert.equal(state.org.console.members.length > 0, true, 'nothing was removed');
      assert.equal(state.org.console.invitations.length, 3);
    });
  }

  test('an account in no organisation gets 403', async () => {
    for (const [method, path, body] of ORG_ADMIN_PATHS.slice(0, 3)) assert.equal((await api(s(), path, { token, method, body })).status, 403);
  });

  test('an admin gets answers on the same paths', async () => {
    await asRole('org-admin', 'contract');
    for (const [method, path, body] of ORG_ADMIN_PATHS.filter(([, p]) => p !== 'organizations')) {
      const reply = await api(s(), path, { token, method, body });
      assert.ok(reply.status < 300 || reply.status === 409, `${method} ${path}: ${reply.status}`);
    }
  });
});

describe('refusals of an admin', () => {
  beforeEach(() => asRole('org-admin', 'phi'));

  test('anyone-sharing is refused for a patient-data organisation, org-only allowed', async () => {
    assert.equal((await api(s(), 'organizations/settings', { token, method: 'PATCH', body: { sharing_mode: 'anyone' } })).status, 422);
    assert.equal((await api(s(), 'organizations/settings', { token })).body.sharing_mode, 'off');
    const ok = await api(s(), 'organizations/settings', { token, method: 'PATCH', body: { sharing_mode: 'org_only' } });
    assert.deepEqual(ok.body, { sharing_mode: 'org_only' });
  });

  test('a member with a screening running cannot be removed', async () => {
    const preview = await api(s(), 'organizations/members/mem_3/removal-preview', { token });
    assert.equal(preview.body.busy, true);
    assert.equal((await api(s(), 'organizations/members/mem_3', { token, method: 'DELETE' })).status, 409);
    assert.equal((await api(s(), 'organizations/members/mem_1', { token, method: 'DELETE' })).status, 204);
  });

  const seatCases = [
    [{ student: 0, premium: 500 }, 200],
    [{ researcher: 501 }, 422],
    [{ student: -1 }, 422],
    [{ student: 1.5 }, 422],
    [{ student: '2' }, 422],
    [{}, 422],
  ];
  for (const [counts, status] of seatCases) {
    test(`seat addition ${JSON.stringify(counts)} answers ${status}`, async () => {
      const before = (await api(s(), 'organizations/seats', { token })).body.seats_premium;
      const reply = await api(s(), 'organizations/seats/add', { token, method: 'POST', body: counts });
      assert.equal(reply.status, status);
      if (status === 200) assert.equal(reply.body.seats_premium, before + 500);
    });
  }

  const packCases = [[1, 200], [1000, 200], [0, 422], [1001, 422], [2.5, 422], ['3', 422]];
  for (const [packs, status] of packCases) {
    test(`a member credit checkout of ${JSON.stringify(packs)} packs answers ${status}`, async () => {
      assert.equal((await api(s(), 'organizations/members/mem_1/credits/checkout', { token, method: 'POST', body: { packs } })).status, status);
    });
  }

  const logo = async (type, size) => {
    const form = new FormData();
    form.append('file', new Blob([new Uint8Array(size)], { type }), 'logo');
    const res = await fetch(`${s().api.base}api/v1/organizations/logo`, { method: 'PUT', headers: { Authorization: `Bearer ${token}` }, body: form });
    return { status: res.status, body: await res.json() };
  };
  const logoCases = [
    ['image/png', 2_097_152, 200],
    ['image/webp', 10, 200],
    ['image/png', 2_097_153, 413],
    ['image/gif', 10, 415],
    ['image/svg+xml', 10, 415],
  ];
  for (const [type, size, status] of logoCases) {
    test(`a ${type} logo of ${size} bytes answers ${status}`, async () => {
      const reply = await logo(type, size);
      assert.equal(reply.status, status);
      if (status === 200) {
        const image = await fetch(`${s().api.base}${reply.body.logo_url.replace(/^\//, '')}`);
        assert.equal(image.headers.get('content-type'), type);
        assert.equal((await image.arrayBuffer()).byteLength, size);
      }
    });
  }

  test('branding takes only given colours and null clears one', async () => {
    await api(s(), 'organizations/branding', { token, method: 'PUT', body: { brand_color: '#112233', pattern_color: '#445566' } });
    const reply = await api(s(), 'organizations/branding', { token, method: 'PUT', body: { pattern_color: null } });
    assert.deepEqual(reply.body, { brand_pattern_color: null });
    const seats = (await api(s(), 'organizations/seats', { token })).body;
    assert.deepEqual([seats.brand_color, seats.brand_pattern_color], ['#112233', null]);
    const bad = await api(s(), 'organizations/branding', { token, method: 'PUT', body: { pattern_color: '#abc' } });
    assert.equal(bad.status, 422);
    assert.equal(bad.body.detail.code, 'pattern_color');
  });
});

describe('activity log', () => {
  beforeEach(() => asRole('org-admin', 'subscription'));

  test('pages by limit and offset over the filtered total', async () => {
    const all = (await api(s(), 'organizations/activity?limit=50&offset=0', { token })).body;
    const last = (await api(s(), 'organizations/activity?limit=50&offset=100', { token })).body;
    assert.equal(all.items.length, 50);
    assert.equal(last.items.length, all.total - 100);
    const signIns = (await api(s(), 'organizations/activity?limit=50&offset=0&action_group=sign-in', { token })).body;
    assert.ok(signIns.total > 0 && signIns.items.every((i) => i.action === 'Signed in'));
  });

  test('since and until bound the entries', async () => {
    const since = new Date(Date.now() - 2 * 86_400_000).toISOString();
    const until = new Date(Date.now() - 86_400_000).toISOString();
    const reply = (await api(s(), `organizations/activity?limit=200&offset=0&since=${since}&until=${until}`, { token })).body;
    assert.ok(reply.total > 0);
    for (const item of reply.items) assert.ok(item.created_at >= since && item.created_at <= until);
  });

  test('the export is a CSV file with a name', async () => {
    const res = await fetch(`${s().api.base}api/v1/organizations/activity.csv?action_group=support`, { headers: { Authorization: `Bearer ${token}` } });
    assert.match(res.headers.get('content-disposition'), /organization-activity\.csv/);
    const lines = (await res.text()).trim().split('\n');
    assert.ok(lines.length > 1 && lines.slice(1).every((l) => l.includes('Support viewed project')));
  });
});

describe('organisation billing portal', () => {
  test('answers a portal address, or 409 without a billing account', async () => {
    await asRole('org-admin', 'subscription');
    const ok = await api(s(), 'billing/portal?scope=org', { token, method: 'POST', body: {} });
    assert.match(ok.body.url, /^https:\/\/billing\.stripe\.com\//);
    await asRole('org-admin', 'trial');
    assert.equal((await api(s(), 'billing/portal?scope=org', { token, method: 'POST', body: {} })).status, 409);
  });
});
