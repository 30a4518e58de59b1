// The platform console in the built app against the stand-ins, as staff: approve an account,
// comp it credits, schedule and cancel its deletion; invite an organisation, upload its signed
// PDF, create it through the contract editor; adjust a subscription's seats after the preview;
// deactivate and delete an organisation through the wizard. An account that is not staff is
// sent to the workspace and its token is refused on the service.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { latestAccessToken, signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const platform = () => harness.control.call('GET', 'platform');

const section = (page, name) => page.locator('.admin-tabs-segmented label').filter({ hasText: new RegExp(`^${name}$`) }).click();
const shown = (page) => page.locator('.admin-tab-panel[data-shown="true"]');

async function openConsole(t) {
  const session = await openFor(t, { path: '/admin/platform' });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  await session.page.getByRole('heading', { level: 1, name: 'Platform admin' }).waitFor();
  return session;
}

const PDF = Buffer.from('%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n');

describe('platform console', () => {
  beforeEach(async () => {
    await harness.control.reset();
  });

  test('an account that is not staff lands on the workspace and its token is refused', async (t) => {
    const session = await openFor(t, { path: '/workspace' });
    const { page } = session;
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.getByRole('heading', { level: 1, name: 'Workspace' }).waitFor();
    await page.evaluate(() => {
      window.history.pushState({}, '', '/admin/platform');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    await page.waitForURL(/\/workspace$/);
    await page.goBack();
    await page.waitForTimeout(300);
    assert.ok(!page.url().endsWith('/admin/platform'), page.url());
    const res = await fetch(`${harness.standins.api}api/v1/admin/metrics`, { headers: { Authorization: `Bearer ${await latestAccessToken()}` } });
    assert.equal(res.status, 403);
  });

  test('a double click on Apply of a comp grants once', async (t) => {
    await harness.control.call('POST', 'platform-staff', {});
    const { page, errors } = await openConsole(t);
    await section(page, 'Users');
    const users = shown(page);
    const target = 'amara.okafor@uni-bergen.edu';
    const balance = async () => (await platform()).users.find((u) => u.email === target).credits_remaining;
    const before = await balance();
    await users.getByPlaceholder('Search by email').fill('amara');
    const row = users.locator('tbody tr').filter({ hasText: target });
    await row.waitFor();
    // The grant takes a moment, as on a busy service, so the second click lands while it runs.
    await harness.control.inject({ path: '/api/v1/admin/users/*', method: 'POST', delayMs: 800, times: 2 });
    await row.getByRole('button', { name: 'Comp' }).click();
    const dialog = page.getByRole('dialog', { name: 'Comp credits (free)' });
    await dialog.getByRole('button', { name: 'Apply' }).dblclick();
    await dialog.waitFor({ state: 'detached' });
    await until(async () => (await balance()) === before + 100, 'the comp never arrived');
    await harness.control.call('DELETE', 'inject');
    const { requests } = await harness.control.requests({ server: 'api' });
    assert.equal(requests.filter((r) => r.method === 'POST' && /\/admin\/users\/[^/]+\/credits$/.test(r.path)).length, 1);
    assert.equal(await balance(), before + 100);
    assert.deepEqual(errors.map(String), []);
  });

  test('accounts: approve, comp 100 credits, schedule and cancel a deletion', async (t) => {
    await harness.control.call('POST', 'platform-staff', {});
    const { page, errors } = await openConsole(t);
    await section(page, 'Users');
    const users = shown(page);
    await users.getByLabel('Email', { exact: true }).fill('fresh.start@uni-bergen.edu');
    await users.getByLabel('Comp reason (required for paid roles)').fill('Pilot partner, billing arranged offline');
    await users.getByRole('button', { name: 'Approve' }).click();
    await until(async () => (await platform()).users.some((u) => u.email === 'fresh.start@uni-bergen.edu' && u.role === 'researcher'), 'the account was never approved');

    const target = 'amara.okafor@uni-bergen.edu';
    const balance = async () => (await platform()).users.find((u) => u.email === target).credits_remaining;
    const before = await balance();
    await users.getByPlaceholder('Search by email').fill('amara');
    const row = users.locator('tbody tr').filter({ hasText: target });
    await row.waitFor();
    await row.getByRole('button', { name: 'Comp' }).click();
    await page.getByRole('dialog', { name: 'Comp credits (free)' }).getByRole('button', { name: 'Apply' }).click();
    await until(async () => (await balance()) === before + 100, 'the comp never arrived');

    await row.getByRole('button', { name: 'Delete account' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete account?' });
    await dialog.getByLabel(`Type "${target}" to confirm`).fill(target);
    await dialog.getByRole('button', { name: 'Schedule deletion' }).click();
    await until(async () => Boolean((await platform()).users.find((u) => u.email === target).scheduled_deletion_at), 'no deletion was scheduled');
    await row.getByRole('button', { name: 'Cancel deletion — restore this account' }).click();
    await page.getByRole('dialog', { name: 'Cancel pending deletion' }).getByRole('button', { name: 'Cancel deletion' }).click();
    await until(async () => (await platform()).users.find((u) => u.email === target).is_active === true, 'the account was never restored');
    assert.deepEqual(errors.map(String), []);
  });

  test('organisations: onboard and create, adjust seats, deactivate and delete', async (t) => {
    await harness.control.call('POST', 'platform-staff', {});
    const { page, errors } = await openConsole(t);
    await section(page, 'Organizations');
    const orgs = shown(page);

    await orgs.getByRole('button', { name: 'Invite organization' }).click();
    const invite = page.getByRole('dialog', { name: 'Invite organization' });
    await invite.getByLabel('Contact email').fill('lead@quarry-health.org');
    await invite.getByLabel('Organization name').fill('Quarry Health Research');
    await invite.getByRole('button', { name: 'Send invite' }).click();
    const card = orgs.locator('[data-onboarding]').filter({ hasText: 'Quarry Health Research' });
    await card.waitFor();
    assert.equal(await card.getByRole('button', { name: 'Create organization' }).isDisabled(), true);
    await card.locator('input[type=file]').setInputFiles({ name: 'quarry-signed.pdf', mimeType: 'application/pdf', buffer: PDF });
    await card.getByText('quarry-signed.pdf').waitFor();
    await card.getByRole('button', { name: 'Create organization' }).click();
    const editor = page.getByRole('dialog', { name: 'Create organization' });
    await editor.getByLabel('Amount per period').fill('1200');
    await editor.getByRole('button', { name: 'Create organization' }).click();
    await editor.waitFor({ state: 'detached' });
    await until(async () => (await platform()).organizations.some((o) => o.name === 'Quarry Health Research'), 'the organisation was never created');

    // Seats of a self-serve subscription, after the preview.
    await orgs.locator('tr[data-org="org_northwind"]').click();
    const panel = page.getByRole('dialog', { name: 'Northwind Health Research' });
    await panel.getByLabel('Professional', { exact: true }).fill('30');
    await panel.getByRole('button', { name: 'Adjust…' }).click();
    const confirm = page.getByRole('dialog', { name: 'Adjust seats — Northwind Health Research' });
    await confirm.getByText('Monthly seat cost').waitFor();
    await confirm.getByRole('button', { name: 'Charge & apply' }).click();
    await until(async () => (await platform()).organizations.find((o) => o.id === 'org_northwind').seats_researcher === 30, 'the seats never changed');
    await panel.getByRole('button', { name: 'Close' }).click();

    // Deactivate through the menu, then delete through the wizard.
    const id = (await platform()).organizations.find((o) => o.name === 'Quarry Health Research').id;
    const row = orgs.locator(`tr[data-org="${id}"]`);
    // The console reloads its lists on the live notice of the seat change, which may close a
    // menu opened just before it: open it again until the switch takes the click.
    await until(async () => {
      try {
        if (!(await page.getByRole('menu').isVisible())) await row.getByRole('button', { name: 'More actions' }).click();
        await page.getByRole('menu').getByRole('switch').click({ timeout: 3000 });
        return true;
      } catch {
        return false;
      }
    }, 'the deactivate switch never took the click');
    await page.getByRole('dialog', { name: 'Deactivate Quarry Health Research?' }).getByRole('button', { name: 'Deactivate' }).click();
    await until(async () => (await platform()).organizations.find((o) => o.id === id).is_active === false, 'never deactivated');
    await page.keyboard.press('Escape');
    await row.locator('td').first().click();
    const orgPanel = page.getByRole('dialog', { name: 'Quarry Health Research' });
    await orgPanel.getByRole('button', { name: 'Delete organization' }).click();
    const wizard = page.getByRole('dialog', { name: 'Delete Quarry Health Research' });
    await wizard.getByRole('checkbox', { name: "I understand this can't be undone." }).check();
    await wizard.getByRole('button', { name: 'Continue' }).click();
    await wizard.getByLabel('Type the organization name').fill('Quarry Health Research');
    await wizard.getByLabel('Type permanently delete').fill('Permanently Delete');
    await wizard.getByLabel('Reason').fill('Signed in error, customer asked to remove it');
    await wizard.getByRole('button', { name: 'Continue' }).click();
    await wizard.getByRole('button', { name: 'Delete Quarry Health Research forever' }).click({ timeout: 10_000 });
    await wizard.waitFor({ state: 'detached' });
    await until(async () => !(await platform()).organizations.some((o) => o.id === id), 'the organisation is still there');
    assert.deepEqual(errors.map(String), []);
  });
});
