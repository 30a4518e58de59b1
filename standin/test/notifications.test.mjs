import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins();
let token;
beforeEach(async () => {
  await control(s(), 'reset', {});
  ({ access_token: token } = await signIn(s()));
});

describe('notifications and organisation logos', () => {
  test('a new user starts with a few dated notifications, newest first, each with an id and a kind', async () => {
    const page = await api(s(), 'notifications?limit=30&offset=0', { token });
    assert.equal(page.body.total, page.body.notifications.length);
    assert.ok(page.body.total >= 3);
    const times = page.body.notifications.map((n) => Date.parse(n.created_at));
    assert.deepEqual(times, [...times].sort((a, b) => b - a));
    for (const n of page.body.notifications) assert.ok(n.id && n.kind && n.title);
  });

  test('45 filled notifications page as 30 and 15, newest first', async () => {
    assert.deepEqual(await control(s(), 'notifications/fill', { count: 45 }), { total: 45 });
    const first = await api(s(), 'notifications?limit=30&offset=0', { token });
    const second = await api(s(), 'notifications?limit=30&offset=30', { token });
    assert.deepEqual([first.body.notifications.length, second.body.notifications.length, second.body.total], [30, 15, 45]);
    const all = [...first.body.notifications, ...second.body.notifications];
    assert.equal(new Set(all.map((n) => n.id)).size, 45);
    assert.ok(Date.parse(all[0].created_at) > Date.parse(all[44].created_at));
    await assert.rejects(control(s(), 'notifications/fill', { count: -1 }), /400/);
  });

  test('a logo is an SVG image below the API base without a token; a bad id is not found', async () => {
    const res = await fetch(`${s().api.base}api/v1/organizations/org_harbor/logo.svg?name=Harbor%20Lane`);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'image/svg+xml');
    const text = await res.text();
    assert.match(text, /^<svg /);
    assert.match(text, />HL<\/text>/);
    assert.equal((await fetch(`${s().api.base}api/v1/organizations/a.b/logo.svg`)).status, 404);
  });
});

describe('delivering a notification', () => {
  test('stores it first in the inbox once, even when delivered twice, and refuses one without a title', async () => {
    const first = await control(s(), 'notifications', { id: 'live-1', kind: 'comment', title: 'Priya commented' });
    assert.equal(first.notification.id, 'live-1');
    await control(s(), 'notifications', { id: 'live-1', kind: 'comment', title: 'Priya commented' });
    const page = await api(s(), 'notifications?limit=30&offset=0', { token });
    assert.equal(page.body.notifications[0].title, 'Priya commented');
    assert.equal(page.body.notifications.filter((n) => n.id === 'live-1').length, 1);
    const made = await control(s(), 'notifications', { title: 'No id given' });
    assert.match(made.notification.id, /^ntf_/);
    await assert.rejects(control(s(), 'notifications', { body: 'no title' }), /400/);
  });
});
