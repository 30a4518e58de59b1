// Every route of the app with the stand-ins' seeded data, in the desktop window at its default
// size and at 1024 × 700, and in a browser 700 px wide, each in the light and the dark scheme:
// the document never scrolls sideways (nor at all inside the desktop window, where pages scroll
// in their own areas), no control is cut off by a box that cannot scroll, and every text meets
// WCAG AA contrast against what is painted behind it. E2E_SHOTS=<folder> keeps a picture of each.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeDesktop, RawBytes } from '../lib/desktop.mjs';
import { harness } from '../lib/harness.mjs';
import { looksOf } from '../lib/page-looks.mjs';
import { REAL_PDFS } from '../lib/real-pdfs.mjs';
import { goInApp, signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const SHOTS = process.env.E2E_SHOTS ?? null;
// The desktop window at its default size and smaller; the browser at a phone-like width.
const SIZES = [
  { name: 'window', mode: 'desktop', width: 1280, height: 850 },
  { name: 'small', mode: 'desktop', width: 1024, height: 700 },
  { name: 'narrow', mode: 'browser', width: 700, height: 900 },
];
const SCHEMES = ['light', 'dark'];
// Texts below the fold are measured with the window stretched to this height.
const TALL = 2600;

const JOB = {
  groupFullText: '3f2a9c1e-0000-4000-8000-000000000002',
  groupExtraction: '3f2a9c1e-0000-4000-8000-000000000003',
  running: '3f2a9c1e-0000-4000-8000-000000000004',
  failed: '3f2a9c1e-0000-4000-8000-000000000006',
  pdfsGone: '3f2a9c1e-0000-4000-8000-000000000007',
  formReady: '3f2a9c1e-0000-4000-8000-000000000009',
  safety: '3f2a9c1e-0000-4000-8000-000000000010',
  oldAbstract: '3f2a9c1e-0000-4000-8000-000000000014',
  discoveryExport: '3f2a9c1e-0000-4000-8000-000000000016',
};
const MONITOR = '7c1d2e3f-0000-4000-8000-000000000101';
const results = (job, kind) => `/workspace?tab=results&job=${job}${kind ? `&kind=${kind}` : ''}`;

const PDF_ITEM = '5b0a3c1e-2f4d-4e8a-9c71-0d3e5f6a7b8c';
const LIBRARY = {
  items: [
    libraryItem(PDF_ITEM, {
      title: 'ASN.1 library manual',
      filename: 'libtasn1.pdf',
      size: 262_961,
      collection_ids: ['col_1'],
    }),
    libraryItem('5b0a3c1e-2f4d-4e8a-9c71-0d3e5f6a7b8d', {
      title: 'Sleep spindles and memory consolidation in older adults',
      doi: '10.1000/sleep.1',
      abstract_text: 'Spindles predict recall.',
    }),
    libraryItem('5b0a3c1e-2f4d-4e8a-9c71-0d3e5f6a7b8e', {
      title: 'A reference with no abstract',
      authors: '',
    }),
    // Enough PDFs for the lists to page and the dialogs to reach their full height.
    ...Array.from({ length: 40 }, (_, i) =>
      libraryItem(`6c1b4d2f-3a5e-4f9b-8d82-${String(i).padStart(12, '0')}`, {
        title: `Trial report ${i + 1}: a long title about outcomes of an intervention in adults`,
        filename: `report-${i + 1}.pdf`,
        size: 1_048_576,
      }),
    ),
  ],
  collections: [
    { id: 'col_1', name: 'Manuals', pinned: false, last_used: null },
    { id: 'col_2', name: 'Sleep studies', pinned: false, last_used: null },
  ],
  links: [],
  root: '/home/tester/Folvendrix',
  watch_folder: null,
  watch_error: null,
};

function libraryItem(id, over) {
  return {
    id,
    title: '',
    authors: 'Okafor N; Lindqvist E',
    year: '2024',
    doi: '',
    abstract_text: '',
    collection: '',
    filename: '',
    size: 0,
    hash: '',
    added: '2026-12-01 10:00:00',
    journal: 'Sleep Medicine',
    url: '',
    citation_json: '',
    collection_ids: [],
    ...over,
  };
}

// Thirty records with long titles, abstracts and author lists: the upload step's preview at a
// real size.
const THIRTY_RECORDS = Array.from({ length: 30 }, (_, i) =>
  [
    'TY  - JOUR',
    `TI  - A randomised controlled trial of intervention number ${i + 1} in adults with type 2 diabetes and chronic kidney disease`,
    'AU  - Okafor, Nneka',
    'AU  - Lindqvist, Erik',
    'AU  - Tanaka, Hiroshi',
    `AB  - ${'The trial measured cardiovascular and kidney outcomes over five years of follow-up. '.repeat(6)}`,
    `PY  - ${2010 + (i % 15)}`,
    `DO  - 10.1000/trial.${i + 1}`,
    'ER  - ',
  ].join('\n'),
).join('\n');

// A text with no place to break.
const LONG_WORD = 'x'.repeat(2000);

const newTask = async (page, task) => {
  // The wizard keeps the task of the state before: back to the picker's tasks first.
  const back = page.getByRole('button', { name: 'Choose a different task' });
  if (await back.isVisible()) await back.click();
  const kind = page.getByRole('button', { name: /Systematic review/ });
  await kind
    .or(page.getByRole('button', { name: task }))
    .first()
    .waitFor();
  if (await kind.isVisible()) await kind.click();
  await page.getByRole('button', { name: task }).click();
};

// Each state: where it is, and what to do there once the page shows. `modes` limits it to the
// desktop window or the browser (Get papers exists only in the desktop).
const STATES = [
  // A visitor who has not chosen an appearance sees the app's default, the light scheme, whatever
  // the system's: the sign-in screen, and the Library on the desktop's first start.
  {
    name: 'sign-in-gate',
    path: '/workspace',
    signedOut: true,
    lightByDefault: true,
    ready: (page) => page.locator('[data-sign-in-gate="sign-in"]').waitFor(),
  },
  {
    name: 'library-first-start',
    path: '/library',
    signedOut: true,
    lightByDefault: true,
    modes: ['desktop'],
    ready: (page) => page.locator('[data-library-grid]').waitFor(),
  },
  { name: 'dashboard', path: '/workspace' },
  {
    name: 'menu',
    path: '/workspace',
    act: (page) => page.locator('button[aria-controls="app-menu-drawer"]').click(),
    leave: (page) => page.getByRole('button', { name: 'Close menu' }).click(),
  },
  {
    name: 'notification-bell',
    path: '/workspace',
    act: (page) => page.getByRole('button', { name: 'Notifications' }).click(),
    leave: (page) => page.keyboard.press('Escape'),
  },
  { name: 'discovery', path: '/workspace?tab=discovery' },
  { name: 'discovery-exports', path: '/workspace?tab=discovery&view=exports' },
  { name: 'new-task', path: '/workspace?tab=screening' },
  {
    name: 'abstract-upload',
    path: '/workspace?tab=screening',
    reload: true,
    act: async (page) => {
      await newTask(page, /Abstract screening/);
      await page.getByTestId('citation-input').waitFor({ state: 'attached' });
    },
    reachable: (page) => [
      page.locator('.screening-wizard').getByRole('link', { name: 'Help' }),
      page.locator('.screening-wizard').getByText('Review', { exact: true }),
      page.getByRole('button', { name: 'Confirm and continue' }),
    ],
  },
  {
    name: 'abstract-upload-loaded',
    path: '/workspace?tab=screening',
    reload: true,
    act: async (page) => {
      await newTask(page, /Abstract screening/);
      await page.getByTestId('citation-input').setInputFiles({ name: 'thirty.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(THIRTY_RECORDS) });
      await page.getByText('30 records ready').waitFor();
    },
    // The preview scrolls in its own box; the step's controls stay where the pointer reaches them.
    reachable: (page) => [
      page.getByRole('button', { name: 'Confirm and continue' }),
      page.getByRole('button', { name: 'Remove duplicates' }),
      page.getByRole('button', { name: 'Remove all files' }),
    ],
  },
  {
    name: 'full-text-upload',
    path: '/workspace?tab=screening',
    reload: true,
    act: async (page) => {
      await newTask(page, /Full-text screening/);
      await page.getByTestId('pdf-input').waitFor({ state: 'attached' });
    },
  },
  {
    name: 'upload-from-library',
    path: '/workspace?tab=screening',
    reload: true,
    modes: ['desktop'],
    act: async (page) => {
      await newTask(page, /Full-text screening/);
      await page.locator('.pdf-upload').getByRole('button', { name: 'Upload from library' }).click();
      await page.getByRole('dialog', { name: 'Upload from library' }).getByText('ASN.1 library manual').waitFor();
    },
    leave: (page) => page.getByRole('dialog', { name: 'Upload from library' }).getByRole('button', { name: 'Cancel' }).click(),
    // A dialog's own buttons stay in view however low the window.
    inView: (page) => [
      page.getByRole('dialog', { name: 'Upload from library' }).getByRole('button', { name: 'Cancel' }),
      page.getByRole('dialog', { name: 'Upload from library' }).getByRole('button', { name: /^Upload \d+ PDF/ }),
    ],
  },
  { name: 'search-assist', path: '/workspace?tab=search-assist' },
  { name: 'monitors', path: '/workspace?tab=monitors' },
  { name: 'monitor', path: `/workspace?tab=monitors&monitor=${MONITOR}` },
  { name: 'monitor-new', path: '/workspace?tab=monitors&monitor=new' },
  { name: 'results', path: results(JOB.oldAbstract) },
  ...[/^Papers/, /^Criteria/, /^Run log/, /^Sharing/].map((tab) => ({
    name: `results-${tab.source.slice(1).toLowerCase().replace(' ', '-')}`,
    path: results(JOB.oldAbstract),
    act: (page) => page.locator('.results-tabs__strip').getByRole('tab', { name: tab }).click(),
  })),
  { name: 'results-failed', path: results(JOB.failed) },
  { name: 'results-running', path: results(JOB.running) },
  { name: 'full-text', path: results(JOB.groupFullText, 'full-text') },
  { name: 'full-text-gone', path: results(JOB.pdfsGone, 'full-text') },
  {
    name: 'prisma',
    path: results(JOB.groupFullText, 'full-text'),
    act: async (page) => {
      await page.getByRole('button', { name: 'PRISMA', exact: true }).first().click();
      await page.locator('.prisma-figure svg').waitFor();
    },
    inView: (page) => [page.getByRole('dialog', { name: 'PRISMA flow diagram' }).getByRole('button', { name: 'Download SVG' })],
    leave: (page) => page.keyboard.press('Escape'),
  },
  { name: 'extraction', path: results(JOB.groupExtraction, 'extraction') },
  { name: 'extraction-setup', path: results(JOB.formReady, 'extraction') },
  {
    name: 'safety-check',
    path: results(JOB.safety, 'pv'),
    reachable: (page) => [
      page.locator('.pv-check').getByRole('button', { name: 'New task' }),
      page.locator('.pv-check').getByRole('link', { name: 'Help' }),
      page.locator('.pv-check').getByRole('button', { name: 'Share' }),
    ],
  },
  { name: 'export', path: results(JOB.discoveryExport, 'export') },
  { name: 'billing', path: '/billing' },
  { name: 'account', path: '/account' },
  { name: 'notifications', path: '/notifications' },
  { name: 'organization-setup', path: '/organization/setup' },
  { name: 'invitation', path: '/invite/inv_1' },
  { name: 'library', path: '/library' },
  {
    name: 'library-selection',
    path: '/library',
    modes: ['desktop'],
    reload: true,
    act: async (page) => {
      await page.getByRole('checkbox', { name: /^Select Trial report 1:/ }).check();
      await page.getByRole('button', { name: 'Add to collection' }).click();
      await page.getByRole('dialog', { name: 'Add to collection' }).getByRole('combobox', { name: 'Collection' }).click();
      await page.keyboard.press('ArrowDown');
    },
    // The list under the dialog's field shows its first option whole.
    inView: (page) => [page.getByRole('option', { name: 'Manuals' })],
    leave: async (page) => {
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
    },
  },
  ...['Read PDF', 'Reference details', /^Reviews/].map((tab) => ({
    name: `library-pane-${String(tab).replace(/[^a-z]+/gi, '-').replace(/^-|-$/g, '').toLowerCase()}`,
    path: `/library?item=${PDF_ITEM}`,
    modes: ['desktop'],
    reload: true,
    act: (page) => page.getByRole('tab', { name: tab }).click(),
  })),
  {
    name: 'library-reader',
    path: `/library?item=${PDF_ITEM}`,
    modes: ['desktop'],
    reload: true,
    ready: (page) => page.locator('canvas[aria-label="PDF page 1"]').waitFor({ timeout: 30_000 }),
  },
  { name: 'get-papers', path: '/get-papers', modes: ['desktop'] },
  {
    name: 'get-papers-library',
    path: '/get-papers',
    modes: ['desktop'],
    act: async (page) => {
      await page.getByRole('button', { name: /Your library/ }).click();
      await page.getByText('Sleep spindles and memory consolidation in older adults').waitFor();
    },
  },
  { name: 'contact', path: '/contact' },
  { name: 'terms', path: '/terms' },
  { name: 'eula', path: '/eula' },
  { name: 'verify-email', path: '/verify-email' },
  { name: 'verify-email-used', path: '/verify-email?success=false' },
  { name: 'verify-email-done', path: '/verify-email?success=true' },
  { name: 'payments', path: '/payments' },
  { name: 'payments-success', path: '/payments/success' },
  { name: 'payments-cancel', path: '/payments/cancel' },
  { name: 'not-found', path: '/no-such-page' },
  // One unbroken text of 2,000 characters in a results table, an organisation's table and an
  // inbox card: it wraps or is cut, and nothing beside it is pushed off the side.
  {
    name: 'results-long-text',
    path: results(JOB.oldAbstract),
    before: () => harness.control.call('POST', 'results', { job_id: JOB.oldAbstract, papers: [{ title: LONG_WORD }, {}, {}] }),
    reload: true,
    act: (page) => page.locator('.results-tabs__strip').getByRole('tab', { name: /^Papers/ }).click(),
    // Reached without scrolling the table sideways.
    reachableDown: (page) => [page.getByRole('button', { name: 'Quote' }).first()],
  },
  {
    name: 'notifications-long-text',
    path: '/notifications',
    before: () => harness.control.notify({ kind: 'comment', title: LONG_WORD, body: LONG_WORD }),
    reload: true,
    ready: (page) => page.getByRole('button', { name: 'Show all' }).first().waitFor(),
    reachable: (page) => [page.getByRole('button', { name: 'Show all' }).first(), page.getByRole('button', { name: 'Dismiss' }).first()],
  },
  {
    name: 'org-admin-people-long-name',
    path: '/admin',
    before: () =>
      harness.control.call('POST', 'org-admin', {
        role: 'org-admin',
        fixture: 'subscription',
        members: [
          { id: 'mem_admin', email: 'tess@northwind.example', name: 'Tess Tester', status: 'active', org_role: 'org-admin', total_credits: 2410, credits_remaining: 2410, purchased_credits: 0, busy: false, job_count: 4 },
          { id: 'mem_long', email: 'long@northwind.example', name: LONG_WORD, status: 'active', org_role: 'researcher', total_credits: 45, credits_remaining: 45, purchased_credits: 0, busy: false, job_count: 1 },
        ],
      }),
    reload: true,
    act: (page) => page.locator('.console-tabs label').filter({ hasText: 'People' }).click(),
    // The row's last control stays beside the long name, reached without scrolling sideways.
    reachableDown: (page) => [page.getByRole('row', { name: /long@northwind/ }).getByRole('button').last()],
  },
  ...['Overview', 'People', 'Billing', 'Activity', 'Settings'].map((tab) => ({
    name: `org-admin-${tab.toLowerCase()}`,
    path: '/admin',
    before: () => harness.control.call('POST', 'org-admin', { role: 'org-admin', fixture: 'subscription' }),
    reload: true,
    act: (page) => page.locator('.console-tabs label').filter({ hasText: tab }).click(),
  })),
  ...['Metrics', 'Users', 'Organizations'].map((section) => ({
    name: `platform-admin-${section.toLowerCase()}`,
    path: '/admin/platform',
    before: () => harness.control.call('POST', 'platform-staff', {}),
    reload: true,
    act: (page) =>
      page
        .locator('.admin-tabs-segmented label')
        .filter({ hasText: new RegExp(`^${section}$`) })
        .click(),
  })),
];

// Waits for the page's data (no skeletons) and for its finite animations and transitions.
async function settle(page, { first }) {
  if (first) {
    await page.waitForLoadState('load');
    await page.waitForFunction(() => [...document.querySelectorAll('.mantine-Skeleton-root')].every((el) => !el.checkVisibility()), null, { timeout: 5_000 }).catch(() => {});
  }
  await page.evaluate(
    () =>
      new Promise((done) => {
        // Two frames: transitions a change of scheme or size starts exist only after a style pass.
        requestAnimationFrame(() =>
          requestAnimationFrame(() =>
            Promise.race([
              Promise.all(
                document
                  .getAnimations()
                  .filter((a) => a.effect?.getTiming().iterations !== Infinity)
                  .map((a) => a.finished.catch(() => {})),
              ),
              new Promise((r) => setTimeout(r, 1500)),
            ]).then(done),
          ),
        );
      }),
  );
  await page.waitForTimeout(first ? 400 : 100);
}

/** A signed-in page of one mode, with no swipes between panes so each look is measured at rest. */
async function signedInPage(mode) {
  const desktop = new FakeDesktop().handle('vault_list', () => LIBRARY).handle('vault_read_pdf', () => new RawBytes(readFileSync(REAL_PDFS[1])));
  const session = await harness.open({ mode, desktop, path: '/workspace' });
  await session.page.emulateMedia({ reducedMotion: 'reduce' });
  await signInFromGate(session.page);
  await waitForSignedIn(session.page);
  return session;
}

/**
 * Each control is wholly inside the window and is what the pointer would hit at its centre, either
 * as shown (`scroll` false), once scrolled to the way a user would (`scroll` true), or once
 * scrolled to by scrolling down only (`scroll` 'down': nothing to scroll sideways for).
 */
async function unreachable(locators, { scroll }) {
  const problems = [];
  for (const locator of locators) {
    const name = locator.toString();
    if ((await locator.count()) !== 1) {
      problems.push(`${name} is not on the page once`);
      continue;
    }
    const seen = await locator.evaluate((el, scroll) => {
      // Scrolls only what a user can scroll: a box that hides its overflow is left as it is.
      for (let up = el.parentElement; scroll && up; up = up.parentElement) {
        const style = getComputedStyle(up);
        const box = el.getBoundingClientRect();
        const outer = up === document.documentElement ? { top: 0, left: 0, bottom: innerHeight, right: innerWidth } : up.getBoundingClientRect();
        const scrolls = (overflow) => overflow === 'auto' || overflow === 'scroll' || (up === document.documentElement && overflow === 'visible');
        if (scrolls(style.overflowY)) up.scrollTop += box.top < outer.top ? box.top - outer.top - 8 : Math.max(0, box.bottom - outer.bottom + 8);
        if (scroll === true && scrolls(style.overflowX)) up.scrollLeft += box.left < outer.left ? box.left - outer.left - 8 : Math.max(0, box.right - outer.right + 8);
      }
      const box = el.getBoundingClientRect();
      const inside = box.left >= 0 && box.top >= 0 && box.right <= window.innerWidth && box.bottom <= window.innerHeight;
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return {
        inside,
        hit: hit !== null && (hit === el || el.contains(hit)),
        at: [box.left, box.top, box.right, box.bottom].map(Math.round).join(','),
        by: hit ? `${hit.tagName}.${hit.className}` : 'nothing',
      };
    }, scroll);
    if (!seen.inside || !seen.hit) problems.push(`${name} is ${scroll ? 'out of reach' : 'out of view'} (${seen.at}, under ${seen.by})`);
  }
  return problems;
}

function problemsOf(looks, { mode }) {
  const problems = [];
  if (looks.overflowX > 0) problems.push(`the document scrolls ${looks.overflowX} px sideways`);
  if (looks.areaOverflowX > 0) problems.push(`the page's area scrolls ${looks.areaOverflowX} px sideways`);
  // Inside the desktop window the page is the window's height and scrolls in its own areas.
  if (mode === 'desktop' && looks.appFrame && looks.overflowY > 0) problems.push(`the window scrolls ${looks.overflowY} px down`);
  for (const c of looks.cut) problems.push(`"${c.text}" (${c.where}) is cut off by ${c.by}`);
  return problems;
}

const contrastProblems = (looks) => looks.lowContrast.map((l) => `"${l.text}" (${l.where}) is ${l.ink} on ${l.background}, ${l.ratio}:1 where ${l.need}:1 is needed`);

describe('every route fits every window and reads in both schemes', () => {
  const sessions = {};

  before(async () => {
    await harness.control.reset();
    await harness.control.seed({
      invitations: [
        {
          id: 'inv_1',
          organization_name: 'Acme Evidence Lab',
          org_role: 'researcher',
        },
      ],
    });
    for (const mode of new Set(SIZES.map((s) => s.mode))) sessions[mode] = await signedInPage(mode);
    if (SHOTS) mkdirSync(SHOTS, { recursive: true });
  });
  after(() => Promise.all(Object.values(sessions).map((s) => s.close())));

  const only = process.env.E2E_ROUTES?.split(',');
  for (const state of STATES.filter((s) => !only || only.includes(s.name))) {
    test(state.name, async () => {
      await state.before?.();
      const problems = [];
      // A page that shows its content only in the desktop is also measured there at the narrow width.
      const modeOf = (size) => (state.modes?.length === 1 ? state.modes[0] : size.mode);
      for (const mode of Object.keys(sessions)) {
        const sizes = SIZES.filter((size) => modeOf(size) === mode);
        if (sizes.length === 0 || (state.modes && !state.modes.includes(mode))) continue;
        const session = state.signedOut ? await harness.open({ mode, path: null }) : sessions[mode];
        const { page } = session;
        await page.setViewportSize(sizes[0]);
        if (state.signedOut) {
          await page.emulateMedia({ reducedMotion: 'reduce' });
          await page.goto(state.path);
        } else if (state.reload) await page.goto(state.path);
        else await goInApp(page, state.path);
        await page.waitForURL((url) => `${url.pathname}${url.search}`.startsWith(state.path.split('?')[0]));
        try {
          await state.ready?.(page);
          await state.act?.(page);
        } catch (error) {
          if (SHOTS) await page.screenshot({ path: join(SHOTS, `${state.name}-${mode}-failed.png`) });
          throw error;
        }
        let first = true;
        for (const size of sizes) {
          await page.setViewportSize(size);
          for (const scheme of SCHEMES) {
            await page.emulateMedia({ colorScheme: scheme });
            await settle(page, { first });
            first = false;
            const where = `${size.name} ${scheme}`;
            if (state.lightByDefault) {
              const shown = await page.evaluate(() => document.documentElement.getAttribute('data-mantine-color-scheme'));
              if (shown !== 'light') problems.push(`${where}: shows the ${shown} scheme to a visitor who chose none`);
            }
            const looks = await looksOf(page, { texts: false });
            problems.push(...problemsOf(looks, size).map((p) => `${where}: ${p}`));
            if (state.inView) problems.push(...(await unreachable(state.inView(page), { scroll: false })).map((p) => `${where}: ${p}`));
            if (state.reachable) problems.push(...(await unreachable(state.reachable(page), { scroll: true })).map((p) => `${where}: ${p}`));
            if (state.reachableDown) problems.push(...(await unreachable(state.reachableDown(page), { scroll: 'down' })).map((p) => `${where}: ${p}`));
            if (SHOTS)
              await page.screenshot({
                path: join(SHOTS, `${state.name}-${size.name}-${scheme}.png`),
              });
          }
          // Colours do not depend on the height: stretch the window so every text is in view.
          await page.setViewportSize({ width: size.width, height: TALL });
          for (const scheme of SCHEMES) {
            await page.emulateMedia({ colorScheme: scheme });
            await settle(page, { first: false });
            problems.push(...contrastProblems(await looksOf(page, { layout: false })).map((p) => `${size.name} ${scheme}: ${p}`));
            if (SHOTS) await page.screenshot({ path: join(SHOTS, `${state.name}-${size.name}-${scheme}-tall.png`) });
          }
        }
        await state.leave?.(page);
        if (state.signedOut) await session.close();
      }
      const distinct = [...new Set(problems)];
      if (SHOTS) writeFileSync(join(SHOTS, `${state.name}.problems.txt`), distinct.map((p) => `${p}\n`).join(''));
      assert.deepEqual(distinct, []);
    });
  }
});
