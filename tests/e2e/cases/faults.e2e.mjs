// Each data view under a failing service: for every kind of broken answer the view shows its
// failed state (what failed, why in plain words, never the service's raw text) with "Try again";
// once the fault is lifted, "Try again" asks again for that view's data alone and the view
// recovers. No page throws an uncaught error on the way.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { goInApp, signInFromGate, waitForSignedIn } from '../lib/session.mjs';
import { until } from '../lib/until.mjs';

const FAULTS = [
  ['500', { status: 500 }],
  ['503 with Retry-After', { status: 503, headers: { 'Retry-After': '30' } }],
  ['401', { status: 401, message: 'Could not validate credentials' }],
  ['broken JSON', { status: 200, body: '{"detail": [', contentType: 'application/json' }],
  ['502 HTML page', { status: 502, form: 'html' }],
  ['dropped connection', { drop: true }],
];

// What the service or the browser says, which no failed state may show as it is.
const RAW = /Internal server error|Service unavailable|Could not validate credentials|Bad gateway|Failed to fetch|<h1>/;

const FULL_TEXT = '3f2a9c1e-0000-4000-8000-000000000002';
const SAFETY_CHECK = '3f2a9c1e-0000-4000-8000-000000000010';
const MONITOR = '7c1d2e3f-0000-4000-8000-000000000101';
const OWNED = '3f2a9c1e-0000-4000-8000-000000000014';
const EXPORT = '3f2a9c1e-0000-4000-8000-000000000016';
const SEEDED = { running: '3f2a9c1e-0000-4000-8000-000000000004', open: '3f2a9c1e-0000-4000-8000-000000000005', failed: '3f2a9c1e-0000-4000-8000-000000000006' };
const results = (job) => `/workspace?tab=results&job=${job}`;
const staff = () => harness.control.call('POST', 'platform-staff', {});
const orgAdmin = () => harness.control.call('POST', 'org-admin', { role: 'org-admin', fixture: 'subscription' });
const consoleSection = (name) => (page) => page.locator('.admin-tabs-segmented label').filter({ hasText: new RegExp(`^${name}$`) }).click();
const shownSection = (page) => page.locator('.admin-tab-panel[data-shown="true"]');
const screening = (page) => page.locator('[data-results-view="screening"]');
const textDrawer = (page) => page.locator('.pv-paper-text');
const wizard = (page) => page.getByRole('dialog', { name: 'Delete Basalt Rehabilitation Research' });

/**
 * Each view: where it is, which requests load it (`fail`, paths as the stand-in sees them, a
 * trailing * for a prefix; `also`: what loading them brings after them), the failed state's title, how it looks loaded (`serviceText`: its wording
 * keeps the service's own message of a refusal), and optionally `setup`
 * (before signing in), `open` (after arriving at the address) and `leave`, an address that does
 * not show it (going there and back loads the view anew).
 */
const VIEWS = [
  {
    name: 'the dashboard projects',
    path: '/workspace',
    fail: ['/api/v1/user/jobs'],
    title: "We couldn't load your projects",
    loaded: (page) => page.getByText('Showing 8 of 11 projects'),
  },
  {
    name: 'the dashboard monitors',
    path: '/workspace',
    fail: ['/api/v1/pv/monitors'],
    title: "We couldn't load your weekly monitors",
    loaded: (page) => page.getByRole('region', { name: 'Weekly monitors' }),
  },
  {
    name: 'the notifications inbox',
    path: '/notifications',
    fail: ['/api/v1/notifications'],
    title: "We couldn't load your notifications",
    loaded: (page) => page.locator('.notifications-inbox__row').first(),
  },
  {
    name: 'the screening results',
    path: results(SEEDED.open),
    fail: [`/api/v1/jobs/${SEEDED.open}/results/`],
    // The page's own parts, shown once its record is there, and the job's notices marked read.
    also: [`/api/v1/jobs/${SEEDED.open}/*`, `/api/v1/comments/${SEEDED.open}*`, '/api/v1/notifications*'],
    title: "We couldn't load these results. Please try again.",
    loaded: (page) => page.locator('[data-results-view="screening"]').getByRole('heading', { level: 1, name: 'Remote monitoring after heart failure discharge' }),
  },
  {
    name: 'the screening breakdown',
    path: results(OWNED),
    fail: [`/api/v1/jobs/${OWNED}/label_counts`],
    title: 'Could not load the breakdown.',
    serviceText: true,
    loaded: (page) => screening(page).getByRole('region', { name: 'Why papers were excluded' }).locator('.dot-chart'),
  },
  {
    name: 'the skipped records',
    path: results(OWNED),
    open: async (page) => {
      await screening(page).getByRole('tab', { name: /Papers/ }).click();
      await screening(page).getByRole('button', { name: '3 without title or abstract' }).click();
    },
    fail: [`/api/v1/jobs/${OWNED}/skipped_records`],
    title: 'Could not load the skipped records.',
    loaded: (page) => page.getByRole('dialog', { name: 'Skipped records' }).getByRole('table'),
  },
  {
    name: 'the export page',
    path: `/workspace?tab=results&kind=export&job=${EXPORT}`,
    fail: [`/api/v1/discovery/export/job/${EXPORT}`],
    // The harvest's records, shown once the job is there.
    also: ['/api/v1/discovery/export/*'],
    title: 'That export could not be loaded.',
    loaded: (page) => page.locator('[data-pane="results"]').getByRole('region', { name: 'Research papers' }),
  },
  {
    name: 'the previous exports',
    path: '/workspace?tab=discovery&view=exports',
    fail: ['/api/v1/user/jobs'],
    title: "We couldn't load your exports",
    loaded: (page) => page.getByRole('button', { name: 'View export' }).first(),
  },
  {
    name: 'the run log',
    path: `/workspace?tab=results&kind=full-text&job=${FULL_TEXT}`,
    open: (page) => page.locator('[data-results-view="full-text"]').getByRole('tab', { name: /Run log/ }).click(),
    fail: [`/api/v1/comments/${FULL_TEXT}*`],
    title: "Couldn't load the discussion.",
    loaded: (page) => page.locator('[data-run-log-subtitle]').filter({ hasText: 'comment' }),
  },
  {
    name: 'the safety-check queues',
    path: `/workspace?tab=results&job=${SAFETY_CHECK}&kind=pv`,
    setup: () => harness.control.call('POST', 'pv/cases_reset', {}),
    fail: [`/api/v1/pv/jobs/${SAFETY_CHECK}/queues`],
    // The queue's cases follow its counts.
    also: [`/api/v1/pv/jobs/${SAFETY_CHECK}/patients`],
    title: 'Could not load the queues.',
    serviceText: true,
    loaded: (page) => page.getByRole('tablist', { name: 'Case queues' }),
  },
  {
    name: 'the safety-check case list',
    path: `/workspace?tab=results&job=${SAFETY_CHECK}&kind=pv`,
    setup: () => harness.control.call('POST', 'pv/cases_reset', {}),
    fail: [`/api/v1/pv/jobs/${SAFETY_CHECK}/patients`],
    title: 'Could not load the cases.',
    serviceText: true,
    loaded: (page) => page.locator('.pv-queues__table tbody tr').first(),
  },
  {
    name: 'the safety-check breakdown',
    path: `/workspace?tab=results&job=${SAFETY_CHECK}&kind=pv`,
    setup: () => harness.control.call('POST', 'pv/cases_reset', {}),
    open: (page) => page.getByText('Project overview').click(),
    fail: [`/api/v1/pv/jobs/${SAFETY_CHECK}/summary*`],
    title: 'Could not load the breakdown.',
    serviceText: true,
    loaded: (page) => page.getByText('Why cases are not Reportable'),
  },
  {
    name: 'the safety-check case view',
    path: `/workspace?tab=results&job=${SAFETY_CHECK}&kind=pv`,
    setup: () => harness.control.call('POST', 'pv/cases_reset', {}),
    open: (page) => page.locator('.pv-queues__table tbody tr').first().click(),
    fail: ['/api/v1/pv/patients/*'],
    // The case's article, shown once its record is there.
    also: ['/api/v1/pv/articles/*'],
    title: 'Could not load this case.',
    serviceText: true,
    loaded: (page) => page.getByRole('group', { name: 'Decision' }),
  },
  {
    name: "a checked paper's text",
    path: `/workspace?tab=results&job=${SAFETY_CHECK}&kind=pv`,
    setup: () => harness.control.call('POST', 'pv/cases_reset', {}),
    open: async (page) => {
      await page.getByRole('button', { name: 'No adverse event' }).click();
      const drawer = page.getByRole('dialog', { name: 'Papers with no adverse event' });
      await drawer.getByRole('button', { expanded: false }).first().click();
      await drawer.getByRole('button', { name: 'Show the text we read' }).click();
    },
    fail: ['/api/v1/pv/articles/*'],
    title: 'We could not load the text.',
    serviceText: true,
    // A paper without cases has no passages: its drawer says so, which is its loaded state too.
    loaded: (page) => textDrawer(page).locator('.pv-paper-text__passage').first().or(textDrawer(page).getByText('No text to show.')),
  },
  {
    name: 'the standard criteria',
    path: '/workspace?tab=monitors&monitor=new',
    open: (page) => page.locator('.mon-form').getByRole('button', { name: 'View', exact: true }).click(),
    fail: ['/api/v1/pv/criteria/standard'],
    title: 'The list could not be loaded. It still applies.',
    loaded: (page) => page.getByRole('dialog', { name: 'Standard criteria' }).getByText('Minimum case criteria (4)'),
  },
  {
    name: 'the monitors list',
    path: '/workspace?tab=monitors',
    fail: ['/api/v1/pv/monitors'],
    title: 'We could not load your monitors.',
    serviceText: true,
    loaded: (page) => page.getByRole('region', { name: 'Your monitors' }).locator('tbody tr').first(),
  },
  {
    name: 'the monitor page',
    path: `/workspace?tab=monitors&monitor=${MONITOR}`,
    fail: [`/api/v1/pv/monitors/${MONITOR}`],
    // The page's cards, shown once its record is there.
    also: [`/api/v1/pv/monitors/${MONITOR}/*`],
    title: 'We could not load this monitor.',
    serviceText: true,
    loaded: (page) => page.getByRole('heading', { name: 'Adalimumab literature' }),
  },
  {
    name: "the monitor run's papers",
    path: `/workspace?tab=monitors&monitor=${MONITOR}`,
    fail: [`/api/v1/pv/monitors/${MONITOR}/runs/*`],
    title: 'We could not load these papers.',
    serviceText: true,
    loaded: (page) => page.locator('.mon-run').first().locator('.pv-paper-row').first(),
  },
  {
    name: "the extraction's project picker",
    path: '/workspace',
    open: async (page) => {
      await page.getByRole('button', { name: 'New task' }).first().click();
      // The task chooser keeps the kind chosen before.
      const [review, extraction] = [page.getByRole('button', { name: /Systematic review/ }), page.getByRole('button', { name: /Data extraction/ })];
      await review.or(extraction).first().waitFor();
      if (await review.isVisible()) await review.click();
      await extraction.click();
      await page.getByRole('button', { name: 'Extract from a finished project instead' }).click();
    },
    fail: ['/api/v1/user/jobs'],
    title: 'We could not load your projects.',
    serviceText: true,
    loaded: (page) => page.locator('.extraction-project').first(),
  },
  {
    name: 'the account page',
    path: '/account',
    fail: ['/api/v1/user/credits'],
    title: "We couldn't load your account",
    loaded: (page) => page.getByRole('switch', { name: 'Email me when an editor reruns a shared review' }),
  },
  {
    name: 'the billing page',
    path: '/billing',
    fail: ['/api/v1/billing/summary'],
    title: "We couldn't load your billing details",
    loaded: (page) => page.locator('[data-plan-card]'),
  },
  {
    name: 'the billing details of an organisation set-up',
    path: '/organization/setup',
    setup: () =>
      harness.control.call('POST', 'organization', {
        billing: 'awaiting_billing',
        onboardings: [{ status: 'completed', organization_id: 'org_acme', organization_name: 'Acme Evidence Lab', documents: [{ original_filename: 'signed-agreement.pdf' }] }],
      }),
    fail: ['/api/v1/organizations/seats'],
    title: "Couldn't load your billing details.",
    loaded: (page) => page.getByRole('button', { name: 'Add a bank account (recommended)' }),
  },
  {
    name: 'the current plan of the plan configurator',
    path: '/payments',
    setup: () => harness.control.seed({ account: { org_role: 'org-admin', org_subscription_status: 'active', organization_name: 'Acme Evidence Lab' } }),
    fail: ['/api/v1/organizations/seats'],
    title: "Couldn't load your current plan",
    retry: 'Retry',
    loaded: (page) => page.getByText('Current plan', { exact: true }),
  },
  {
    name: "the organisation console's members",
    path: '/admin',
    setup: orgAdmin,
    fail: ['/api/v1/organizations/members'],
    // The console's records load together; the other sections stay open.
    also: ['/api/v1/organizations/*'],
    title: "We couldn't load your organization's members",
    serviceText: true,
    loaded: (page) => page.getByText(/^Showing \d+ of \d+ (person|people)\.$/),
  },
  {
    name: "the organisation console's account record",
    path: '/admin',
    setup: orgAdmin,
    fail: ['/api/v1/user/credits'],
    // The console's records, loaded once the record says who may stay.
    also: ['/api/v1/organizations/*'],
    title: "We couldn't load your account",
    loaded: (page) => page.getByRole('radiogroup', { name: 'Organization' }),
  },
  {
    name: 'the platform metrics',
    path: '/admin/platform',
    setup: staff,
    fail: ['/api/v1/admin/metrics'],
    title: 'Could not load metrics.',
    loaded: (page) => page.getByText('Users by role'),
  },
  {
    name: 'the platform organizations',
    path: '/admin/platform',
    setup: staff,
    open: consoleSection('Organizations'),
    fail: ['/api/v1/admin/organizations'],
    title: 'Could not load organizations.',
    loaded: (page) => shownSection(page).locator('.org-tile').first(),
  },
  {
    name: 'the deletion preview',
    path: '/admin/platform',
    setup: staff,
    open: async (page) => {
      await consoleSection('Organizations')(page);
      await shownSection(page).locator('tr[data-org="org_basalt"] td').first().click();
      await page.getByRole('dialog', { name: 'Basalt Rehabilitation Research' }).getByRole('button', { name: 'Delete organization' }).click();
    },
    fail: ['/api/v1/admin/organizations/org_basalt/deletion-preview'],
    title: 'Could not load the deletion preview.',
    serviceText: true,
    loaded: (page) => wizard(page).getByRole('checkbox', { name: "I understand this can't be undone." }),
  },
  {
    name: 'the platform users',
    path: '/admin/platform',
    setup: staff,
    open: consoleSection('Users'),
    fail: ['/api/v1/admin/users'],
    title: 'Could not load users.',
    loaded: (page) => shownSection(page).locator('tbody tr').first(),
  },
];

async function signedIn(t, path) {
  const session = await openFor(t, { mode: 'browser', path: '/workspace' });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  if (path !== '/workspace') await goInApp(session.page, path);
  return session;
}

const matches = (paths, path) => paths.some((p) => (p.endsWith('*') ? path.startsWith(p.slice(0, -1)) : path === p));

/** The paths of the service requests that arrived from `since` (a time) on. */
async function pathsSince(since) {
  const { requests } = await harness.control.requests({ server: 'api' });
  return requests.filter((r) => r.at >= since).map((r) => r.path);
}

// The stand-ins are reset once per view: a hook of the suite would run before each fault too.
describe('failed loads', () => {
  // FAULT_VIEW=<word> runs only the views whose names hold it.
  for (const view of VIEWS.filter((v) => !process.env.FAULT_VIEW || v.name.includes(process.env.FAULT_VIEW))) {
    test(`${view.name}: every broken answer shows the failed state, and "Try again" recovers it`, async (t) => {
      await harness.control.reset();
      await view.setup?.();
      const { page, errors } = await signedIn(t, view.path);
      await view.open?.(page);
      await view.loaded(page).waitFor();
      for (const [fault, rule] of FAULTS) {
        await t.test(fault, async () => {
          await harness.control.inject(view.fail.map((path) => ({ path, times: 1000, ...rule })));
          await goInApp(page, view.leave ?? '/contact');
          await view.loaded(page).waitFor({ state: 'detached' });
          await goInApp(page, view.path);
          await view.open?.(page);
          const notice = page.getByRole('alert').filter({ hasText: view.title });
          await notice.waitFor();
          const text = await notice.textContent();
          if (!view.serviceText) assert.doesNotMatch(text, RAW, `${fault}: ${text}`);
          const retry = view.retry ?? 'Try again';
          assert.ok(text.endsWith(retry), `${fault}: ${text}`);
          assert.equal(await view.loaded(page).count(), 0, `${fault}: the view looks loaded`);

          await harness.control.call('DELETE', 'inject');
          const since = Date.now();
          await notice.getByRole('button', { name: retry }).click();
          await view.loaded(page).waitFor();
          assert.equal(await notice.count(), 0);
          const again = await pathsSince(since);
          assert.ok(again.some((path) => matches(view.fail, path)), `${fault}: "Try again" asked for nothing`);
          const others = again.filter((path) => !matches([...view.fail, ...(view.also ?? [])], path));
          assert.deepEqual(others, [], `${fault}: "Try again" asked for more than the view`);
        });
      }
      assert.deepEqual(errors.map(String), []);
    });
  }
});

describe('results pages say how the run went', () => {
  test('a failed run gives its reason, a running one says so, an unknown id is not found', async (t) => {
    await harness.control.reset();
    const { page, errors } = await signedIn(t, '/workspace');
    const view = page.locator('[data-results-view="screening"]');
    for (const [job, text] of [
      [SEEDED.failed, /This screening failed\s*The records file could not be read\./],
      [SEEDED.running, /This screening is still running/],
    ]) {
      await goInApp(page, results(job));
      await view.locator('[data-run-state]').filter({ hasText: text }).waitFor();
    }
    await goInApp(page, results('3f2a9c1e-0000-4000-8000-00000000ffff'));
    await view.getByText("This project wasn't found. It may have been deleted, or its link is wrong.").waitFor();
    assert.equal(await view.getByRole('button', { name: 'Try again' }).count(), 0);
    assert.deepEqual(errors.map(String), []);
  });
});

describe('toasts', () => {
  test('a 500,000-character title stays inside the window and off the control that had the focus', async (t) => {
    await harness.control.reset();
    const { page, errors } = await signedIn(t, '/workspace');
    // A control in the corner where toasts stand, holding the focus as a clicked button does.
    await page.evaluate(() => {
      const button = document.createElement('button');
      button.textContent = 'Corner';
      button.style.cssText = 'position:fixed;right:24px;bottom:24px;width:140px;height:40px;z-index:1';
      document.body.append(button);
      button.focus();
    });
    await until(async () => (await harness.control.sockets()).connections.length === 1, 'no live connection');
    await harness.control.notify({ kind: 'comment', title: 'x'.repeat(500_000), body: 'A reply' });
    const toast = page.locator('[data-toasts] [data-visible="true"]').first();
    await toast.waitFor();
    const [box, corner] = [await toast.boundingBox(), await page.getByRole('button', { name: 'Corner' }).boundingBox()];
    const view = page.viewportSize();
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width && box.y + box.height <= view.height, JSON.stringify({ box, view }));
    const apart = box.x + box.width <= corner.x || corner.x + corner.width <= box.x || box.y + box.height <= corner.y || corner.y + corner.height <= box.y;
    assert.ok(apart, JSON.stringify({ box, corner }));
    assert.deepEqual(errors.map(String), []);
  });
});
