// The organisation admin console in the built app against the stand-ins: an admin invites,
// changes a role, revokes, adds seats, uploads a logo and saves brand colours; a live
// org_changed frame reloads the records once; a member who is not an admin is refused on
// every organisation path, whatever the page does.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { latestAccessToken, signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { ORG_ADMIN_PATHS } from '../../../standin/test/org-admin-paths.mjs';
import { until } from '../lib/until.mjs';

const asRole = (role, fixture = 'subscription') => harness.control.call('POST', 'org-admin', { role, fixture });
const orgState = async () => (await harness.control.state()).org.console;

/** The console's tabs are a segmented control: its labels take the clicks. */
const tab = (page, name) => page.locator('.console-tabs label').filter({ hasText: name }).click();

async function memberLoads() {
  return (await harness.control.requests({ server: 'api', path: '/api/v1/organizations/members', method: 'GET' })).requests.length;
}

async function openConsole(t) {
  const session = await openFor(t, { path: '/admin' });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  await session.page.getByRole('heading', { level: 1, name: 'Northwind Health Research' }).waitFor();
  return session;
}

// A 1×1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

describe('organisation admin console', () => {
  beforeEach(async () => {
    await harness.control.reset();
    await asRole('org-admin');
  });

  test('invite, change a role, revoke and add seats', async (t) => {
    const { page, errors } = await openConsole(t);
    await tab(page, 'People');

    await page.getByRole('button', { name: 'Invite member' }).click();
    const invite = page.getByRole('dialog', { name: 'Invite a member' });
    await invite.getByLabel('Email').fill('new.person@northwind.org');
    await invite.getByRole('button', { name: 'Send invite' }).click();
    await page.locator('[data-invitation="new.person@northwind.org"]').waitFor();
    assert.ok((await orgState()).invitations.some((i) => i.email === 'new.person@northwind.org'));

    const target = (await orgState()).members.find((m) => m.org_role === 'researcher' && m.status === 'active');
    await page.getByRole('textbox', { name: 'Search members' }).fill(target.email);
    await page.getByRole('combobox', { name: `Seat for ${target.email}` }).selectOption('premium');
    await page.getByRole('dialog', { name: 'Change role' }).getByRole('button', { name: 'Change role' }).click();
    await until(async () => (await orgState()).members.find((m) => m.id === target.id).org_role === 'premium', 'the role never changed');

    await page.locator('[data-invitation="new.person@northwind.org"]').getByRole('button', { name: 'Revoke' }).click();
    await page.getByRole('dialog', { name: 'Revoke invitation' }).getByRole('button', { name: 'Revoke' }).click();
    await page.locator('[data-invitation="new.person@northwind.org"]').waitFor({ state: 'detached' });
    assert.ok(!(await orgState()).invitations.some((i) => i.email === 'new.person@northwind.org'));

    const before = (await orgState()).seats.seats_student;
    await tab(page, 'Overview');
    await page.getByRole('button', { name: '+ Add seats' }).click();
    const seats = page.getByRole('dialog', { name: 'Add seats' });
    await seats.getByLabel('Plus', { exact: true }).fill('2');
    await seats.getByRole('button', { name: 'Add seats' }).click();
    await seats.waitFor({ state: 'detached' });
    assert.equal((await orgState()).seats.seats_student, before + 2);
    assert.deepEqual(errors.map(String), []);
  });

  test('a logo through its preview, and brand colours that repaint the shell', async (t) => {
    const { page, errors } = await openConsole(t);
    await tab(page, 'Settings');

    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Upload logo' }).click();
    await (await chooser).setFiles({ name: 'logo.png', mimeType: 'image/png', buffer: PNG });
    const preview = page.getByRole('dialog', { name: 'Preview your logo' });
    await preview.getByText('Organization page').waitFor();
    await preview.getByRole('button', { name: 'Use this logo' }).click();
    await preview.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Replace logo' }).waitFor();
    const logoUrl = (await orgState()).seats.logo_url;
    assert.match(logoUrl, /\/logo\.img$/);
    await page.locator(`.console-header img[src$="${logoUrl}"]`).waitFor();

    const before = await page.evaluate(() => document.documentElement.style.getPropertyValue('--primary-color'));
    await page.getByRole('textbox', { name: 'Brand color' }).fill('#0D7A5F ');
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await until(async () => (await orgState()).seats.brand_color === '#0d7a5f', 'the colour was not saved');
    await until(
      async () => (await page.evaluate(() => document.documentElement.style.getPropertyValue('--primary-color'))) !== before,
      'the shell did not repaint',
    );
    if (process.env.E2E_SHOTS) await page.screenshot({ path: `${process.env.E2E_SHOTS}/org-admin-settings.png`, fullPage: true });
    assert.deepEqual(errors.map(String), []);
  });

  test('an org_changed frame reloads the records once', async (t) => {
    const { page } = await openConsole(t);
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no socket');
    await until(async () => (await memberLoads()) >= 1, 'never loaded');
    const before = await memberLoads();
    await harness.control.push({ type: 'org_changed', data: { reason: 'billing' } });
    await harness.control.push({ type: 'org_changed', data: { reason: 'billing' } });
    await until(async () => (await memberLoads()) === before + 1, 'the frame did not reload the records');
    await page.waitForTimeout(1000);
    assert.equal(await memberLoads(), before + 1);
    if (process.env.E2E_SHOTS) await page.screenshot({ path: `${process.env.E2E_SHOTS}/org-admin-overview.png`, fullPage: true });
  });
});

describe('a member who is not an admin', () => {

  test('lands on /workspace and gets 403 on every organisation path', async (t) => {
    await harness.control.reset();
    await asRole('researcher', 'contract');
    const { page } = await openFor(t, { path: '/admin' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.waitForURL((url) => url.pathname === '/workspace');
    const token = await latestAccessToken();
    for (const [method, path, body] of ORG_ADMIN_PATHS) {
      const res = await fetch(`${harness.standins.api}api/v1/${path}`, {
        method,
        headers: { Authorization: `Bearer ${token}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
        body: body ? JSON.stringify(body) : undefined,
      });
      assert.equal(res.status, 403, `${method} ${path}`);
    }
  });
});
