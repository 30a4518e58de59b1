// A first screening as a new user makes it, with nothing but the stand-ins behind the app: an
// RIS file of 20 records submitted and left alone until it finishes on its own, then its
// results, flow diagram and dashboard row, all about those 20 records.
import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';

import { harness, openFor } from '../lib/harness.mjs';
import { signInFromGate, waitForSignedIn } from '../lib/session.mjs';

const TITLE = 'Exercise therapy for knee osteoarthritis';
const shots = process.env.E2E_SHOTS;

const RECORDS = [
  ['Supervised strengthening exercise for knee osteoarthritis: a randomised controlled trial', 'Okafor N; Lindqvist E', 'Osteoarthritis Cartilage', 2019],
  ['Aquatic exercise versus land-based exercise for knee pain in older adults', 'Haddad R', 'Arthritis Care Res', 2020],
  ['Tai chi for knee osteoarthritis: a multicentre trial', 'Moreau C; Patel S', 'Ann Intern Med', 2018],
  ['Cartilage loss after treadmill running in a rat model of osteoarthritis', 'Ito K', 'J Orthop Res', 2017],
  ['Home-based exercise delivered by telephone coaching for knee osteoarthritis', 'Nguyen T; Brennan L', 'BMJ Open', 2021],
  ['Total knee arthroplasty compared with physiotherapy: surgical outcomes at five years', 'Silva M', 'N Engl J Med', 2015],
  ['Neuromuscular exercise and education in primary care: the GLA:D cohort', 'Kowalski A; Reyes P', 'BMC Musculoskelet Disord', 2022],
  ['Walking programmes and knee pain: a pragmatic randomised trial', 'Andersen J', 'Rheumatology', 2016],
  ['Yoga for older adults with knee osteoarthritis: a pilot study', 'Chen L; Fujita H', 'Complement Ther Med', 2019],
  ['Quadriceps strength and progression of knee osteoarthritis over four years', 'Garcia D', 'Arthritis Rheumatol', 2014],
  ['Exercise therapy with and without manual therapy for knee pain', 'Hassan S; Ivanova M', 'J Orthop Sports Phys Ther', 2020],
  ['Cycling versus resistance training in knee osteoarthritis', 'Jensen K', 'Clin Rehabil', 2018],
  ['High-intensity versus low-intensity strength training for knee osteoarthritis', 'Okafor N; Moreau C', 'JAMA', 2021],
  ['Digital exercise programme for knee osteoarthritis: a randomised trial', 'Lindqvist E', 'J Med Internet Res', 2023],
  ['Group exercise classes in community centres for knee pain', 'Patel S; Nguyen T', 'Age Ageing', 2017],
  ['Exercise and weight loss for overweight adults with knee osteoarthritis', 'Brennan L', 'JAMA', 2013],
  ['Balance training to prevent falls in knee osteoarthritis', 'Silva M; Haddad R', 'Gait Posture', 2019],
  ['Long-term adherence to exercise after physiotherapy for knee osteoarthritis', 'Reyes P', 'Physiotherapy', 2022],
  ['Hip strengthening added to knee exercise: a randomised trial', 'Kowalski A', 'Br J Sports Med', 2020],
  ['Exercise therapy before knee replacement surgery: a feasibility trial', 'Ito K; Andersen J', 'Pilot Feasibility Stud', 2021],
];

function ris() {
  return RECORDS.map(([title, authors, journal, year], i) =>
    [
      'TY  - JOUR',
      `TI  - ${title}`,
      ...authors.split('; ').map((a) => `AU  - ${a}`),
      `JO  - ${journal}`,
      `PY  - ${year}`,
      `AB  - Adults with painful knee osteoarthritis (n=${80 + i * 7}) were followed for ${12 + i} weeks; pain and function were measured.`,
      `DO  - 10.5555/knee.${year}.${String(i + 1).padStart(3, '0')}`,
      'ER  - ',
    ].join('\n'),
  ).join('\n');
}

async function addCriterion(page, list, text) {
  const field = page.getByLabel(`Add ${list.toLowerCase()}`);
  await field.fill(text);
  await field.press('Enter');
}

const boxNumber = async (dialog, id) => Number((await dialog.locator(`[data-box="${id}"] text`).allTextContents()).join(' ').match(/\b(\d+)\b(?!.*\d)/)?.[1]);

describe('a first screening', () => {
  beforeEach(() => harness.control.reset());

  test('20 RIS records submitted come back on their own as those 20, counted alike everywhere', async (t) => {
    const { page, errors } = await openFor(t, { mode: 'browser', path: '/workspace' });
    await signInFromGate(page);
    await waitForSignedIn(page);
    await page.getByRole('button', { name: 'New task' }).first().click();
    await page.getByRole('button', { name: /Systematic review/ }).click();
    await page.getByRole('button', { name: /Abstract screening/ }).click();
    await page.getByTestId('citation-input').setInputFiles([{ name: 'knee-search.ris', mimeType: 'application/x-research-info-systems', buffer: Buffer.from(ris()) }]);
    const next = page.getByRole('button', { name: 'Confirm and continue' });
    await page.getByText('20 records ready').waitFor();
    await next.click();
    await page.getByLabel('Project title').fill(TITLE);
    await page.getByLabel('Research Question', { exact: true }).fill('Does supervised exercise reduce knee pain in adults with osteoarthritis?');
    await addCriterion(page, 'Inclusion Criteria', 'Adults with knee osteoarthritis');
    await addCriterion(page, 'Inclusion Criteria', 'Supervised exercise programme');
    await addCriterion(page, 'Exclusion Criteria', 'Animal studies');
    await addCriterion(page, 'Exclusion Criteria', 'Surgical interventions');
    await next.click();
    await page.getByRole('button', { name: 'Submit screening' }).click();
    await page.getByRole('dialog', { name: 'Submit screening?' }).getByRole('button', { name: 'Submit' }).click();
    await page.getByRole('heading', { name: 'Screening Submitted' }).waitFor();
    await page.getByRole('button', { name: 'Go to Projects' }).click();

    // No control moves the job: it is queued, runs and finishes on the stand-in's own pace.
    const row = page.locator('.dashboard-project').filter({ hasText: TITLE });
    await row.getByText('Done').waitFor({ timeout: 120_000 });
    await row.getByText('20 papers').first().waitFor();
    if (shots) await page.screenshot({ path: `${shots}/first-screening-dashboard.png`, fullPage: true });
    // The finished run is in the inbox too, linking to this project (opening it clears it).
    const { notifications } = await harness.control.state();
    assert.match(notifications[0].title, new RegExp(`^Abstract screening finished: ${TITLE}$`));
    assert.match(notifications[0].link, /^\/workspace\?tab=results&job=[0-9a-f-]{36}$/);

    await row.getByRole('button', { name: 'Open results' }).click();
    const view = page.locator('[data-results-view="screening"]');
    await view.getByRole('heading', { level: 1, name: TITLE }).waitFor();
    const lead = await view.getByText(/papers? made it through\./).first().textContent();
    const included = Number(lead.match(/^(\d+)/)[1]);
    assert.ok(included > 0 && included < 20, lead);
    if (shots) await page.screenshot({ path: `${shots}/first-screening-results.png`, fullPage: true });

    await view.getByRole('tab', { name: /Papers/ }).click();
    await view.getByText('Showing 1–20 of 20').waitFor();
    const text = await view.textContent();
    for (const [title] of RECORDS) assert.ok(text.includes(title), `${title} is not listed`);
    // Records named only in the stand-in's own samples never show up.
    assert.ok(!text.includes('Sleep'), 'papers from another project are listed');
    await view.getByRole('radiogroup', { name: 'Export format' }).getByText('RIS', { exact: true }).click();
    await view.getByRole('button', { name: 'All (20)' }).waitFor();
    await view.getByRole('button', { name: `Included (${included})` }).waitFor();
    await view.getByRole('button', { name: `Excluded (${20 - included})` }).waitFor();
    if (shots) await page.screenshot({ path: `${shots}/first-screening-papers.png`, fullPage: true });

    await view.getByRole('button', { name: 'PRISMA', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'PRISMA flow diagram' });
    await dialog.locator('[data-box="screened"]').waitFor();
    assert.equal(await boxNumber(dialog, 'identified'), 20);
    assert.equal(await boxNumber(dialog, 'duplicates'), 0);
    assert.equal(await boxNumber(dialog, 'screened'), 20);
    assert.equal(await boxNumber(dialog, 'screen_excluded'), 20 - included);
    assert.equal(await boxNumber(dialog, 'included'), included);
    if (shots) await page.screenshot({ path: `${shots}/first-screening-prisma.png`, fullPage: true });

    assert.deepEqual(errors.map(String), []);
  });
});
