// Every count a page shows, walked against the records it counts: the dashboard's rows, the Get
// papers sources, the results and flow diagrams of the seeded projects, and the consoles.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { api, control, signIn, useStandins } from './helpers.mjs';

const s = useStandins({ manualJobs: true });
let token;
const signedIn = async () => {
  ({ access_token: token } = await signIn(s()));
};

const get = async (path) => {
  const res = await api(s(), path, { token });
  assert.equal(res.status, 200, `${path}: ${JSON.stringify(res.body)}`);
  return res.body;
};

async function allPapers(id) {
  const papers = [];
  for (let offset = 0; ; offset += 500) {
    const page = await get(`jobs/${id}/results/?limit=500&offset=${offset}&include_reasoning=false`);
    papers.push(...page.papers);
    if (offset + 500 >= page.total) return { papers, job: page.job, total: page.total };
  }
}

const box = (prisma, id) => prisma.boxes.find((b) => b.id === id)?.value;
const includedOf = (list) => list.filter((p) => p.decision === 'include').length;

describe('the seeded projects', () => {
  let jobs;
  before(async () => {
    await signedIn();
    jobs = (await get('user/jobs?scope=all&limit=500')).jobs;
  });

  test('each abstract screening lists as many papers as its row and its results count', async () => {
    const screenings = jobs.filter((j) => j.job_type === 'abstract_screening' && j.status === 'complete');
    assert.ok(screenings.length >= 6);
    for (const j of screenings) {
      const { papers, job, total } = await allPapers(j.id);
      const name = j.abstract_screening_job.review_title;
      assert.equal(total, papers.length, name);
      assert.equal(papers.length, j.abstract_screening_job.total_papers, `${name}: papers against the row's records`);
      assert.equal(includedOf(papers), j.included_count, `${name}: included against the row`);
      assert.equal(job.abstract_screening_job.included_count, includedOf(papers), name);
      assert.equal(job.abstract_screening_job.excluded_count, papers.length - includedOf(papers), name);
      const labels = await get(`jobs/${j.id}/label_counts`);
      assert.equal(labels.included, includedOf(papers), name);
      assert.equal(labels.exclusion_labels.reduce((n, l) => n + l.count, 0), papers.length - includedOf(papers), name);
    }
  });

  test("each screening's flow diagram counts its own records and PDFs", async () => {
    for (const j of jobs.filter((x) => x.status === 'complete' && (x.job_type === 'abstract_screening' || x.job_type === 'full_text_screening'))) {
      const prisma = await get(`jobs/${j.id}/prisma`);
      const name = (j.abstract_screening_job ?? j.full_text_screening_job).review_title;
      if (j.job_type === 'abstract_screening') {
        const { papers, job } = await allPapers(j.id);
        assert.equal(box(prisma, 'screened'), papers.length, name);
        assert.equal(box(prisma, 'screen_excluded'), papers.length - includedOf(papers), name);
        const stage = job.abstract_screening_job;
        assert.equal(box(prisma, 'identified'), papers.length + (stage.duplicates_removed ?? 0) + (stage.records_missing_fields ?? 0), name);
        if (!prisma.stages.full_text) assert.equal(box(prisma, 'included'), includedOf(papers), name);
      } else {
        const ft = await get(`jobs/${j.id}/full_text_results/?limit=500`);
        assert.equal(ft.total, ft.documents.length, name);
        assert.equal(box(prisma, 'assessed'), ft.documents.length, name);
        assert.equal(box(prisma, 'included'), includedOf(ft.documents), name);
        assert.equal(ft.job.full_text_screening_job.included_count, includedOf(ft.documents), name);
        assert.equal(box(prisma, 'sought'), box(prisma, 'assessed') + box(prisma, 'not_retrieved'), name);
        const reasons = prisma.reasons.assessed_excluded.effective;
        assert.equal(reasons.reduce((n, r) => n + r.count, 0), box(prisma, 'assessed_excluded'), `${name}: the reasons add up`);
      }
    }
  });

  test('a screening that stopped lists the records it says it screened, and its figures are theirs', async () => {
    const stopped = jobs.filter((j) => j.job_type === 'abstract_screening' && j.status === 'failed');
    assert.ok(stopped.length >= 1);
    for (const j of stopped) {
      const { papers, job } = await allPapers(j.id);
      const stage = job.abstract_screening_job;
      const name = stage.review_title;
      assert.equal(papers.length, stage.total_papers, `${name}: records listed against the records it says it has`);
      assert.equal(papers.length, stage.processed_papers, name);
      assert.equal(stage.included_count ?? j.included_count, includedOf(papers), name);
      const labels = await get(`jobs/${j.id}/label_counts`);
      assert.equal(labels.included, includedOf(papers), name);
    }
  });

  test('the Get papers project sources list as many included papers as they say', async () => {
    // The page lists finished screenings with at least one included paper, by `included_count`.
    const sources = jobs.filter((j) => j.status === 'complete' && typeof j.included_count === 'number' && j.included_count > 0);
    assert.ok(sources.length >= 6);
    for (const j of sources) {
      const { papers } = await allPapers(j.id);
      assert.equal(includedOf(papers), j.included_count, j.review_title ?? j.id);
    }
  });

  test("the dashboard's scopes count the lists they show", async () => {
    const mine = (await get('user/jobs?scope=mine&limit=500')).jobs;
    const shared = (await get('user/jobs?scope=shared&limit=500')).jobs;
    assert.equal(mine.length + shared.length, jobs.length);
    assert.ok(mine.every((j) => j.access === 'owner'));
    assert.ok(shared.every((j) => j.access !== 'owner'));
  });

  test('drug-safety checks count the patients of their articles', async () => {
    for (const j of jobs.filter((x) => x.job_type === 'pharmacovigilance' && x.status === 'complete')) {
      const check = await get(`pv/jobs/${j.id}`);
      assert.equal(check.n_articles, j.pv_job.n_articles, j.pv_job.drug);
      assert.equal(check.n_patients, j.pv_job.n_patients, j.pv_job.drug);
    }
  });
});

describe('the consoles', () => {
  before(signedIn);
  test("the organisation's seats count its members and invitations", async () => {
    await control(s(), 'org-admin', { fixture: 'subscription' });
    const seats = await get('organizations/seats');
    const members = (await get('organizations/members')).members;
    const invitations = (await get('organizations/invitations')).invitations ?? [];
    // A pending invitation holds a seat of its role.
    const byRole = (role) => [...members, ...invitations].filter((m) => m.org_role === role).length;
    assert.equal(seats.used_researcher, byRole('researcher'));
    assert.equal(seats.used_student, byRole('student'));
    assert.equal(seats.used_org_admin, byRole('org-admin'));
    assert.equal(seats.total_used, members.length + invitations.length);
  });

  // The fixtures with no pool assigned beyond what it bought (the others show that case).
  for (const fixture of ['subscription', 'contract']) {
    test(`the seats free in each pool add up to the seats free in all (${fixture})`, async () => {
      await control(s(), 'org-admin', { fixture });
      const seats = await get('organizations/seats');
      const pools = ['student', 'premium', 'researcher', 'unlimited', 'org_admin'];
      const free = pools.reduce((n, p) => n + Math.max(0, (seats[`seats_${p}`] ?? 0) - (seats[`used_${p}`] ?? 0)), 0);
      assert.equal(seats.total_seats, pools.reduce((n, p) => n + (seats[`seats_${p}`] ?? 0), 0));
      assert.equal(free, Math.max(0, seats.total_seats - seats.total_used), JSON.stringify(seats));
    });
  }

  test("the platform's metrics count its lists", async () => {
    await control(s(), 'platform-staff', {});
    const metrics = await get('admin/metrics');
    const users = [];
    for (let offset = 0; ; offset += 50) {
      const page = await get(`admin/users?limit=50&offset=${offset}`);
      users.push(...page.users);
      if (offset + 50 >= page.total) break;
    }
    const live = users.filter((u) => !u.deleted_at);
    assert.equal(metrics.total_users, live.length);
    assert.equal(Object.values(metrics.users_by_role).reduce((a, b) => a + b, 0), metrics.total_users);
    const organizations = (await get('admin/organizations?limit=200')).organizations;
    assert.equal(metrics.total_organizations, organizations.length);
    const platformJobs = (await get('admin/jobs?limit=200')).jobs;
    assert.equal(metrics.running_jobs, platformJobs.filter((j) => j.status === 'running').length);
  });
});

describe('weekly monitors', () => {
  before(signedIn);
  const sum = (counts) => Object.values(counts ?? {}).reduce((a, b) => a + b, 0);

  test("each run's search counts, log and papers give one number of new papers", async () => {
    await control(s(), 'pv-monitors/manual', { manual: true });
    const monitors = await get('pv/monitors');
    const drug = monitors.find((m) => m.kind === 'drug');
    await api(s(), `pv/monitors/${drug.id}/run`, { token, method: 'POST', body: {} });
    await control(s(), 'pv-monitors/finish', { monitor_id: drug.id, outcomes: { cases_found: 2, no_adverse_event: 4, needs_pdf: 2 } });
    const { notifications } = await get('notifications');
    assert.equal(notifications[0].body, '8 new papers found.');
    for (const m of monitors) {
      const { runs } = await get(`pv/monitors/${m.id}`);
      for (const run of runs.filter((r) => r.status === 'complete' || r.status === 'nothing_new')) {
        const found = run.counts.found;
        const { items } = await get(`pv/monitors/${m.id}/runs/${run.id}/papers?limit=500`);
        const where = `${m.name}, week of ${run.window_start}`;
        assert.equal(items.length, found, where);
        if (!run.search) continue;
        if (Object.keys(run.search.by_search ?? {}).length > 0) assert.equal(sum(run.search.by_search), found, `${where}: by search`);
        if (Object.keys(run.search.by_source ?? {}).length > 0) {
          assert.equal(sum(run.search.by_source), found + run.search.duplicates_removed, `${where}: by source`);
        }
      }
    }
  });
});
