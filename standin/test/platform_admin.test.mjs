import assert from 'node:assert/strict';
import { once } from 'node:events';
import { beforeEach, describe, test } from 'node:test';

import WebSocket from 'ws';

import { APP_ORIGIN, api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
const asStaff = (staff = true) => control(s(), 'platform-staff', { staff });
const platform = () => control(s(), 'platform');

// Every admin path the console sends, with a body where it sends one.
const ADMIN_PATHS = [
  ['GET', 'admin/metrics'],
  ['GET', 'admin/metrics/llm_spend?limit=100'],
  ['GET', 'admin/users?search=&limit=50&offset=0'],
  ['POST', 'admin/users/provision', { email: 'x@y.org', role: 'free' }],
  ['PATCH', 'admin/users/usr_1', { is_active: false }],
  ['DELETE', 'admin/users/usr_1'],
  ['POST', 'admin/users/usr_1/credits', { amount: 100 }],
  ['POST', 'admin/users/usr_1/credits/checkout', { packs: 1 }],
  ['POST', 'admin/users/usr_sub/cancel_subscription', {}],
  ['POST', 'admin/users/usr_1/schedule_deletion', { reason: null }],
  ['POST', 'admin/users/usr_pending/cancel_deletion', {}],
  ['GET', 'admin/users/usr_1/credits/summary'],
  ['GET', 'admin/users/usr_1/credits/history?limit=50'],
  ['GET', 'admin/subscriptions?limit=50&offset=0'],
  ['GET', 'admin/jobs?limit=50&offset=0'],
  ['GET', 'admin/audit-log?limit=50&offset=0'],
  ['GET', 'admin/organizations?limit=200&offset=0'],
  ['POST', 'admin/organizations', { auth0_org_id: 'org_new', name: 'New' }],
  ['PATCH', 'admin/organizations/org_harbour', { is_active: false }],
  ['PATCH', 'admin/organizations/org_harbour/contact', { primary_contact_email: null }],
  ['PUT', 'admin/organizations/org_harbour/branding', { branding_enabled: false }],
  ['GET', 'admin/organizations/org_harbour/documents'],
  ['PATCH', 'admin/organizations/org_harbour/compliance', { phi_enabled: false, job_retention_days: null }],
  ['GET', 'admin/organizations/org_harbour/removals'],
  ['POST', 'admin/organizations/org_harbour/removals/rem_1/allow', { reason: 'Came back early' }],
  ['POST', 'admin/organizations/org_northwind/seats/preview', { seats_researcher: 20, seats_student: 8 }],
  ['POST', 'admin/organizations/org_northwind/seats', { seats_researcher: 20, seats_student: 8 }],
  ['PUT', 'admin/organizations/org_harbour/contract', { kind: 'contract', starts_at: null, ends_at: '2030-01-01T23:59:59.999Z', seats_org_admin: 1, billing_amount_cents: 100 }],
  ['POST', 'admin/organizations/org_harbour/invitations', { email: 'a@b.org', org_role: 'org-admin' }],
  ['POST', 'admin/organizations/org_willow/billing/restart', {}],
  ['POST', 'admin/organizations/org_fjord/billing/clear-flag', {}],
  ['GET', 'admin/organizations/org_basalt/deletion-preview'],
  ['POST', 'admin/organizations/org_basalt/delete', { confirm_name: 'Basalt Rehabilitation Research', confirm_phrase: 'permanently delete', reason: 'Customer left us' }],
  ['GET', 'admin/onboardings?include_closed=false'],
  ['POST', 'admin/onboardings', { email: 'c@d.org', organization_name: 'D', note: null }],
  ['POST', 'admin/onboardings/onb_1/resend', {}],
  ['POST', 'admin/onboardings/onb_1/cancel', {}],
  ['DELETE', 'admin/contract-documents/cdoc_s2'],
  ['POST', 'admin/onboardings/onb_2/organization', { organization_name: 'K', admin_email: 'k@k.org', contract: { kind: 'trial', ends_at: '2030-01-01T23:59:59.999Z', seats_org_admin: 1 } }],
  ['GET', 'admin/contract-documents/cdoc_h1/download'],
  ['GET', 'admin/contract-documents/cdoc_h1/file'],
  ['GET', 'admin/org-exports'],
  ['GET', 'admin/org-exports/oexp_1/download'],
];

beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

const send = (method, path, body) => api(s(), path, { token, method, body });

describe('staff gate', () => {
  test('a token that is not staff gets 403 on every admin path and changes nothing', async () => {
    const before = await platform();
    for (const [method, path, body] of ADMIN_PATHS) {
      const reply = await send(method, path, body);
      assert.equal(reply.status, 403, `${method} ${path}`);
    }
    assert.deepEqual(await platform(), before);
  });

  test('staff get answers on the same paths', async () => {
    await asStaff();
    for (const [method, path, body] of ADMIN_PATHS) {
      const reply = await send(method, path, body);
      assert.ok(reply.status < 300, `${method} ${path}: ${reply.status} ${JSON.stringify(reply.body)}`);
    }
  });
});

describe('refusals staff meet', () => {
  beforeEach(() => asStaff());

  const cases = [
    ['a change to a staff account', 'PATCH', 'admin/users/usr_staff', { role: 'researcher' }, 403],
    ['deactivating a staff account', 'DELETE', 'admin/users/usr_staff', undefined, 403],
    ['credits for a staff account', 'POST', 'admin/users/usr_staff/credits', { amount: 5 }, 403],
    ['deleting a staff account', 'POST', 'admin/users/usr_staff/schedule_deletion', { reason: null }, 403],
    ['switching off the last active org admin', 'PATCH', 'admin/users/usr_lastadmin', { is_active: false }, 409],
    ['deactivating the last active org admin', 'DELETE', 'admin/users/usr_lastadmin', undefined, 409],
    ['patient data without a BAA date', 'PATCH', 'admin/organizations/org_harbour/compliance', { phi_enabled: true, baa_signed_at: null }, 422],
    ['deleting an active organisation', 'POST', 'admin/organizations/org_harbour/delete', { confirm_name: 'Harbour University Hospital', confirm_phrase: 'permanently delete', reason: 'A long enough reason' }, 409],
    ['a name with other capitals', 'POST', 'admin/organizations/org_basalt/delete', { confirm_name: 'basalt rehabilitation research', confirm_phrase: 'permanently delete', reason: 'A long enough reason' }, 422],
    ['a wrong phrase', 'POST', 'admin/organizations/org_basalt/delete', { confirm_name: 'Basalt Rehabilitation Research', confirm_phrase: 'delete', reason: 'A long enough reason' }, 422],
    ['a reason of 9 characters', 'POST', 'admin/organizations/org_basalt/delete', { confirm_name: 'Basalt Rehabilitation Research', confirm_phrase: 'permanently delete', reason: '  123456789  ' }, 422],
  ];
  for (const [what, method, path, body, status] of cases) {
    test(`${what} gets ${status}`, async () => {
      const reply = await send(method, path, body);
      assert.equal(reply.status, status, JSON.stringify(reply.body));
    });
  }

  test('a deletion phrase with other capitals and blanks is accepted', async () => {
    const reply = await send('POST', 'admin/organizations/org_basalt/delete', { confirm_name: ' Basalt Rehabilitation Research ', confirm_phrase: '  Permanently DELETE ', reason: 'Customer closed the account' });
    assert.equal(reply.status, 200);
    assert.equal((await platform()).organizations.some((o) => o.id === 'org_basalt'), false);
  });

  for (const [field, path] of [['amount', 'admin/users/usr_1/credits'], ['packs', 'admin/users/usr_1/credits/checkout']]) {
    test(`${field} below 1 or not whole gets 422 and leaves the balance`, async () => {
      const balance = () => platform().then((p) => p.users.find((u) => u.id === 'usr_1').credits_remaining);
      const start = await balance();
      for (const value of [-100, 0, 2.5, 'abc', null]) {
        const reply = await send('POST', path, { [field]: value });
        assert.equal(reply.status, 422, `${field} ${value}`);
      }
      assert.equal(await balance(), start);
    });
  }

  test('a comp of 100 adds 100 and shows in the credit history', async () => {
    const reply = await send('POST', 'admin/users/usr_1/credits', { amount: 100 });
    assert.equal(reply.status, 200);
    const history = await send('GET', 'admin/users/usr_1/credits/history?limit=50');
    assert.equal(history.body.transactions[0].amount, 100);
  });

  test('scheduling a deletion deactivates; cancelling restores', async () => {
    await send('POST', 'admin/users/usr_1/schedule_deletion', { reason: 'asked' });
    let user = (await platform()).users.find((u) => u.id === 'usr_1');
    assert.equal(user.is_active, false);
    assert.ok(Date.parse(user.scheduled_deletion_at) > Date.now() + 29 * 86_400_000);
    await send('POST', 'admin/users/usr_1/cancel_deletion', {});
    user = (await platform()).users.find((u) => u.id === 'usr_1');
    assert.equal(user.is_active, true);
    assert.equal(user.scheduled_deletion_at, null);
  });

  test('an onboarding moves from invited through submitted to completed', async () => {
    const started = await send('POST', 'admin/onboardings', { email: 'lead@new.org', organization_name: 'New Org', note: null });
    const id = started.body.id;
    const form = new FormData();
    form.append('file', new Blob(['%PDF-1.4'], { type: 'application/pdf' }), 'signed.pdf');
    const upload = await fetch(`${s().api.base}api/v1/admin/onboardings/${id}/documents`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
    assert.equal(upload.status, 201);
    const image = new FormData();
    image.append('file', new Blob(['x'], { type: 'image/png' }), 'a.png');
    const refused = await fetch(`${s().api.base}api/v1/admin/onboardings/${id}/documents`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: image });
    assert.equal(refused.status, 415);
    const created = await send('POST', `admin/onboardings/${id}/organization`, { organization_name: 'New Org', admin_email: 'lead@new.org', contract: { kind: 'contract', starts_at: '2030-01-01T00:00:00.000Z', ends_at: '2030-12-31T23:59:59.999Z', seats_researcher: 5, seats_org_admin: 1, billing_amount_cents: 120000 } });
    assert.equal(created.status, 201);
    const p = await platform();
    assert.equal(p.onboardings.find((o) => o.id === id).status, 'completed');
    assert.equal(p.organizations.find((o) => o.name === 'New Org').seats_researcher, 5);
  });
});

describe('the live staff_changed frame', () => {
  /** A socket of the token's user; `until(type)` gives the frame types received up to that one. */
  async function listen(bearer) {
    const { ticket } = (await api(s(), 'ws_ticket', { token: bearer, method: 'POST', body: {} })).body;
    const ws = new WebSocket(`${s().api.base.replace('http', 'ws')}api/v1/ws?ticket=${encodeURIComponent(ticket)}`, { headers: { Origin: APP_ORIGIN } });
    const types = [];
    ws.on('message', (data) => types.push(JSON.parse(data.toString('utf8')).type));
    await once(ws, 'open');
    const until = async (type) => {
      const end = Date.now() + 5_000;
      while (!types.includes(type)) {
        if (Date.now() > end) throw new Error(`no ${type} frame; had ${types.join(', ')}`);
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      ws.close();
      return types.slice(0, types.indexOf(type) + 1);
    };
    return { until };
  }

  test('a change reaches the staff socket once; reads, refusals and people who are not staff hear nothing', async () => {
    await asStaff();
    const staffSocket = await listen(token);
    await control(s(), 'sign-in-as', { sub: 'standin|member', email: 'member@uni.edu' });
    const member = await listen((await signIn(s())).access_token);

    for (const [method, path, body, status] of [
      ['GET', 'admin/users?search=&limit=50&offset=0', undefined, 200],
      ['POST', 'admin/organizations/org_northwind/seats/preview', { seats_researcher: 20, seats_student: 8 }, 200],
      ['POST', 'admin/users/usr_1/credits/checkout', { packs: 1 }, 200],
      ['PATCH', 'admin/users/usr_staff', { role: 'researcher' }, 403],
    ]) {
      assert.equal((await send(method, path, body)).status, status, `${method} ${path}`);
    }
    assert.equal((await send('POST', 'admin/users/usr_1/credits', { amount: 100 })).status, 200);
    // Frames of one socket keep their order, so a marker pushed last closes the list.
    await control(s(), 'ws/push', { type: 'marker', data: null });

    assert.deepEqual(await staffSocket.until('marker'), ['staff_changed', 'marker']);
    assert.deepEqual(await member.until('marker'), ['marker']);
  });
});
