// Weekly drug-safety monitors: create, read, change and delete a monitor, its sources, the test
// search and the search help, Run now with runs that move through their stages (on timers, or by
// hand on test controls) and end with a `monitor_run_finished` frame, each run's papers and its
// report. The monitors themselves stay in the workspace module's list (the dashboard and the Get
// papers page read it); runs, papers and search history are kept here per user. The two seeded
// monitors get several weeks of runs on first read.
import { randomUUID } from 'node:crypto';

import { HttpError } from '../http.mjs';
import { makePdf } from '../pdf.mjs';
import { invalid, notFound, objectBody } from './helpers.mjs';
import { addMonitorPapers } from './pv-monitor-items.mjs';
import { SEEDED, addJob, monitorOf, workspaceOf } from './workspace.mjs';
import { tell } from '../work/inbox.mjs';

const DAY = 86_400_000;
const MAX_SEARCHES = 10;
const TERMS_LIMIT = 2_000;
const NAME_LIMIT = 200;
const LITERATURE = ['pubmed', 'europepmc', 'preprints', 'crossref', 'openalex'];
const TRIALS = 'clinicaltrials';
const STAGES = ['queued', 'fetching', 'screening', 'extracting'];
const PACE = { stageMs: 1_500, readMs: 700 };

export const MONITOR_SOURCES = Object.freeze([
  { id: 'pubmed', label: 'PubMed', kind: 'literature', default_on: true, description: 'Journal articles from the NCBI index. The usual choice.' },
  { id: 'europepmc', label: 'Europe PMC', kind: 'literature', default_on: true, description: 'Journal articles from Europe PMC, including some that PubMed does not list.' },
  { id: 'preprints', label: 'Preprints', kind: 'literature', default_on: false, description: 'Papers not yet peer reviewed, through Europe PMC.' },
  {
    id: 'crossref', label: 'Crossref', kind: 'literature', default_on: false,
    description: 'Journal records registered by publishers, including journals PubMed does not list. Loose matching, so we keep only papers whose title or abstract matches your search.',
  },
  { id: 'openalex', label: 'OpenAlex', kind: 'literature', default_on: false, description: 'A large open index of scholarly works across all fields.' },
  { id: 'clinicaltrials', label: 'ClinicalTrials.gov results', kind: 'trials', default_on: false, description: 'Trial results and changes to trials you care about.' },
]);
const KNOWN_SOURCES = new Set(MONITOR_SOURCES.map((s) => s.id));

const iso = (ms) => new Date(ms).toISOString();
const dateOnly = (ms) => iso(ms).slice(0, 10);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

/** A small stable number from a text: counts that look real and stay put between calls. */
function spread(text, low, high) {
  let h = 2166136261;
  for (const c of String(text)) h = Math.imul(h ^ c.charCodeAt(0), 16777619) >>> 0;
  return low + (h % (high - low + 1));
}

// ---- Per-user records ----

const stores = new WeakMap();
function storeOf(record) {
  let store = stores.get(record);
  if (!store) {
    store = { runs: new Map(), papers: new Map(), history: new Map(), manual: false, timers: new Set(), limits: { preview: 0, quick: 0, run: 0 }, requests: [] };
    stores.set(record, store);
  }
  return store;
}

/** The monitor with its seeded runs in place. */
function monitorWithRuns(record, id) {
  const monitor = monitorOf(record, id);
  seedRuns(record, monitor);
  return monitor;
}

function runsOf(record, monitorId) {
  const store = storeOf(record);
  if (!store.runs.has(monitorId)) store.runs.set(monitorId, []);
  return store.runs.get(monitorId);
}

// ---- Papers of a run ----

const EVENTS = [
  'serious infections', 'injection-site reactions', 'demyelinating disease', 'drug-induced lupus', 'hepatotoxicity',
  'paradoxical psoriasis', 'interstitial lung disease', 'lymphoma risk', 'heart failure worsening', 'tuberculosis reactivation',
  'sarcoidosis-like reaction', 'uveitis flare',
];
const DESIGNS = ['a case report', 'a retrospective cohort', 'a pharmacovigilance analysis', 'a case series', 'a registry study'];
const REASONS = {
  no_adverse_event: 'Reports outcomes at cohort level only; no individual patient is described.',
  failed: 'The publisher returned a damaged file.',
};

function makePapers(monitor, run, outcomes) {
  const drug = monitor.drug || monitor.name || 'The drug';
  const papers = [];
  let i = 0;
  for (const [outcome, n] of Object.entries(outcomes)) {
    for (let k = 0; k < n; k += 1, i += 1) {
      const seed = spread(`${run.id}:${i}`, 0, 10_000);
      const pmid = String(39_000_000 + seed * 7 + i);
      const doi = i % 4 === 3 ? null : `10.5555/mon.${run.window_end.slice(0, 4)}.${String(seed).padStart(5, '0')}`;
      const full = outcome === 'cases_found' || outcome === 'no_adverse_event';
      papers.push({
        item_id: `${run.id.slice(0, 8)}-p${i + 1}`,
        pmid,
        doi,
        pmcid: full && i % 2 === 0 ? `PMC${10_000_000 + seed}` : null,
        title: `${drug} and ${EVENTS[(seed + i) % EVENTS.length]}: ${DESIGNS[seed % DESIGNS.length]}`,
        entry_date: run.window_end,
        outcome,
        n_cases: outcome === 'cases_found' ? 1 + (seed % 3) : 0,
        article_id: full ? `${run.id.slice(0, 8)}-a${i + 1}` : null,
        links: {
          pubmed: `https://pubmed.ncbi.nlm.nih.gov/${pmid}/`,
          doi: doi ? `https://doi.org/${doi}` : null,
          pmc: null,
        },
        read: full ? { kind: i % 2 === 0 ? 'pmc_xml' : 'pdf', pages: 4 + (seed % 9), chars: null } : outcome === 'failed' ? null : { kind: 'abstract', pages: null, chars: 1800 },
        screen: null,
        reason: REASONS[outcome] ?? '',
      });
    }
  }
  return papers;
}

// ---- Searches and what each source gets ----

const trimmedText = (v) => (typeof v === 'string' ? v.trim() : '');
const litSources = (monitor) => (monitor.sources ?? []).filter((s) => LITERATURE.includes(s));

function searchesOf(monitor) {
  const listed = (monitor.searches ?? []).filter((s) => trimmedText(s.terms) !== '');
  if (listed.length > 0) return listed;
  const terms = trimmedText(monitor.query) || (monitor.drug ? `"${monitor.drug}"` : '');
  return terms ? [{ id: '', terms, sources: litSources(monitor), per_source: {} }] : [];
}

function sourceText(source, terms, from, to) {
  const f = from.replaceAll('-', '/');
  const t = to.replaceAll('-', '/');
  switch (source) {
    case 'pubmed':
      return `(${terms}) AND ("${f}"[EDAT] : "${t}"[EDAT])`;
    case 'europepmc':
    case 'preprints':
      return `(${terms})${source === 'preprints' ? ' AND SRC:PPR' : ''} AND FIRST_IDATE:[${from} TO ${to}]`;
    case 'crossref':
      return `query.bibliographic=${terms} filter=from-index-date:${from},until-index-date:${to}`;
    case 'openalex':
      return `search=${terms} filter=from_created_date:${from},to_created_date:${to}`;
    default:
      return terms;
  }
}

function trialText(monitor, from) {
  const w = monitor.trial_watch ?? {};
  const parts = [['spons', w.sponsor], ['cond', w.condition], ['intr', w.intervention], ['term', w.other_terms]]
    .filter(([, v]) => trimmedText(v) !== '')
    .map(([k, v]) => `${k}=${trimmedText(v)}`);
  if (parts.length === 0 && monitor.drug) parts.push(`intr=${monitor.drug}`);
  return parts.length > 0 ? `${parts.join('&')}&lastUpdatePostDate>=${from}` : '';
}

/** The exact search each source gets for a window: one text, or one per search when there are several. */
function queriesFor(monitor, from, to) {
  const searches = searchesOf(monitor);
  const out = {};
  for (const source of monitor.sources ?? []) {
    if (source === TRIALS) {
      out[source] = trialText(monitor, from);
      continue;
    }
    const entries = searches
      .filter((s) => !Array.isArray(s.sources) || s.sources.length === 0 || s.sources.includes(source))
      .map((s) => ({ search_id: s.id ?? '', query: sourceText(source, trimmedText(s.per_source?.[source]) || trimmedText(s.terms), from, to) }));
    out[source] = entries.length > 1 ? entries : (entries[0]?.query ?? '');
  }
  return out;
}

function nextWindow(record, monitor, now = Date.now()) {
  const latest = runsOf(record, monitor.id)[0];
  const from = latest?.window_end ?? monitor.start_date ?? dateOnly(now - 30 * DAY);
  const runAt = monitor.next_run_at ? Date.parse(monitor.next_run_at.endsWith('Z') ? monitor.next_run_at : `${monitor.next_run_at}Z`) : now;
  return { from, to: dateOnly(Math.max(runAt, Date.parse(`${from}T00:00:00Z`))) };
}

/** `n` shared out over `keys` as evenly as it goes, the first ones taking what is left over. */
function shareOut(n, keys) {
  return Object.fromEntries(keys.map((k, i) => [k, Math.floor(n / keys.length) + (i < n % keys.length ? 1 : 0)]));
}

/**
 * What a run's search found, counted from its `found` new papers: each paper came from one
 * source and one search; a duplicate was found by a second source as well, and counted there too.
 */
function searchSnapshot(monitor, from, to, found) {
  const searches = searchesOf(monitor);
  const lit = litSources(monitor);
  const duplicates = lit.length > 1 ? Math.min(found, spread(`${monitor.id}:dup:${to}`, 1, 5)) : 0;
  const bySource = shareOut(found, lit);
  const again = shareOut(duplicates, lit.slice(1));
  for (const [source, n] of Object.entries(again)) bySource[source] += n;
  const bySearch = shareOut(found, searches.filter((s) => s.id).map((s) => s.id));
  return {
    query: searches.length === 1 ? trimmedText(searches[0].terms) : '',
    sources: [...(monitor.sources ?? [])],
    queries: queriesFor(monitor, from, to),
    searches: searches.filter((s) => s.id).map((s) => ({ id: s.id, terms: s.terms, sources: s.sources ?? lit })),
    by_source: bySource,
    by_search: bySearch,
    older_ignored: spread(`${monitor.id}:older:${to}`, 0, 6),
    duplicates_removed: duplicates,
  };
}

// ---- Seeded weeks ----

const SEED_WEEKS = [
  { status: 'complete', outcomes: { cases_found: 3, no_adverse_event: 8, needs_pdf: 3, no_full_text: 1, failed: 1 } },
  { status: 'complete', outcomes: { cases_found: 1, no_adverse_event: 11, needs_pdf: 2 } },
  { status: 'nothing_new', outcomes: {} },
  { status: 'failed', outcomes: {} },
  { status: 'complete', outcomes: { no_adverse_event: 7, no_full_text: 3 } },
  { status: 'complete', outcomes: { cases_found: 3, no_adverse_event: 14, needs_pdf: 1, retracted: 1 } },
];

function finishedRun(monitor, from, to, week, jobId = null) {
  const found = Object.values(week.outcomes).reduce((a, b) => a + b, 0);
  const cases = week.outcomes.cases_found ?? 0;
  return {
    id: randomUUID(),
    status: week.status,
    window_start: from,
    window_end: to,
    started_at: iso(Date.parse(`${to}T06:00:00Z`)),
    job_id: jobId,
    counts: { found, already_seen: week.status === 'complete' ? spread(`${monitor.id}:${to}`, 0, 4) : 0, trial_changes: null },
    search: week.status === 'failed' ? null : searchSnapshot(monitor, from, to, found),
    outcomes: week.outcomes,
    progress: { total: found, done: found, stage: week.status },
    reconciliation: week.status === 'complete' ? { text: `Read ${found} new ${found === 1 ? 'paper' : 'papers'}.`, patients: cases, nil: cases === 0 } : null,
  };
}

function seedRuns(record, monitor) {
  const store = storeOf(record);
  if (store.runs.has(monitor.id)) return;
  store.runs.set(monitor.id, []);
  const now = Date.now();
  if (monitor.id === SEEDED.monitorDrug) {
    // Six finished weeks, newest first; the newest is the seeded drug-safety project.
    const runs = SEED_WEEKS.map((week, i) => {
      const to = dateOnly(now - (4 + 7 * i) * DAY);
      const from = dateOnly(now - (11 + 7 * i) * DAY);
      const run = finishedRun(monitor, from, to, week, i === 0 ? SEEDED.monitorSafety : null);
      const papers = makePapers(monitor, run, week.outcomes);
      store.papers.set(run.id, papers);
      handOn(record, monitor, run, papers);
      return run;
    });
    store.runs.set(monitor.id, runs);
    store.history.set(monitor.id, [
      { changed_at: iso(now - 60 * DAY), changed_by_name: 'Dana Whitfield', query: 'adalimumab' },
      { changed_at: iso(now - 25 * DAY), changed_by_name: 'Dana Whitfield', query: 'adalimumab AND (adverse OR toxicity)' },
    ]);
  } else if (monitor.id === SEEDED.monitorReminder) {
    const runs = [0, 1, 2].map((i) => {
      const to = dateOnly(now - (6 + 7 * i) * DAY);
      const run = finishedRun(monitor, dateOnly(now - (13 + 7 * i) * DAY), to, { status: i === 1 ? 'nothing_new' : 'complete', outcomes: {} });
      run.counts.trial_changes = i === 1 ? 0 : 2 + i;
      run.reconciliation = null;
      return run;
    });
    store.runs.set(monitor.id, runs);
  }
}

const SEEDED_CHANGES = [
  { nct_id: 'NCT05512345', title: 'Northwind NW-214 in advanced melanoma', summary: null, kind: 'status_changed', field: 'overall_status', before: 'Recruiting', after: 'Active, not recruiting' },
  { nct_id: 'NCT05598760', title: 'Adjuvant NW-214 after resection', summary: 'Enrolment target raised from 420 to 560 participants.', kind: null, field: null, before: null, after: null },
  { nct_id: 'NCT06011223', title: null, summary: null, kind: 'results_posted', field: 'primary_outcome', before: 3, after: null },
];

function retractionsOf(monitor) {
  if (monitor.id !== SEEDED.monitorDrug) return [];
  return [
    {
      id: 'ret-1', title: 'Adalimumab and acute liver failure: a case series', pmid: '38112233', doi: '10.5555/mon.2026.00412', canonical_id: null,
      retraction: { kind: 'retraction', date: '2026-11-02', notice_doi: '10.5555/mon.2026.retract.7', reason: 'Data could not be verified.', source: 'crossref', detected_at: iso(Date.now() - 9 * DAY) },
    },
  ];
}

function publicMonitor(record, monitor) {
  return { ...monitor, search_history: storeOf(record).history.get(monitor.id) ?? [] };
}

function detail(record, monitor) {
  const runs = runsOf(record, monitor.id);
  const { from, to } = nextWindow(record, monitor);
  const latest = runs.find((r) => r.status !== 'running');
  return {
    monitor: publicMonitor(record, monitor),
    runs,
    next_queries: queriesFor(monitor, from, to),
    retractions: retractionsOf(monitor),
    trial_changes: monitor.id === SEEDED.monitorReminder && latest ? SEEDED_CHANGES : [],
  };
}

// ---- Checking what the form sends ----

function checkSources(value, field = 'sources') {
  if (!Array.isArray(value) || !value.every((s) => typeof s === 'string')) throw invalid(field, 'Input should be a valid list of source names', 'list_type');
  const unknown = value.find((s) => !KNOWN_SOURCES.has(s));
  if (unknown !== undefined) throw invalid(field, `Unknown source: ${unknown}`);
  return [...new Set(value)];
}

function checkSearches(value) {
  if (!Array.isArray(value)) throw invalid('searches', 'Input should be a valid list', 'list_type');
  if (value.length > MAX_SEARCHES) throw invalid('searches', `A monitor can have at most ${MAX_SEARCHES} searches.`, 'too_long');
  return value.map((s, i) => {
    if (!isObject(s) || typeof s.terms !== 'string') throw invalid('searches', `Search ${i + 1} needs its terms.`, 'missing');
    if (s.terms.length > TERMS_LIMIT) throw invalid('searches', `Keep search ${i + 1} under 2,000 characters.`, 'string_too_long');
    const perSource = isObject(s.per_source) ? s.per_source : {};
    for (const [k, v] of Object.entries(perSource)) {
      if (!KNOWN_SOURCES.has(k)) throw invalid('searches', `Unknown source: ${k}`);
      if (typeof v !== 'string' || v.length > TERMS_LIMIT) throw invalid('searches', `Keep each wording of search ${i + 1} under 2,000 characters.`, 'string_too_long');
    }
    return { id: typeof s.id === 'string' && s.id ? s.id : `srch-${randomUUID().slice(0, 8)}`, terms: s.terms.trim(), sources: s.sources === undefined || s.sources === null ? null : checkSources(s.sources, 'searches'), per_source: perSource };
  });
}

function checkName(value) {
  if (typeof value !== 'string' || value.trim() === '') throw invalid('name', 'Give the monitor a name.', 'missing');
  if (value.trim().length > NAME_LIMIT) throw invalid('name', `String should have at most ${NAME_LIMIT} characters`, 'string_too_long');
  return value.trim();
}

function checkChoice(value, field, allowed) {
  if (!allowed.includes(value)) throw invalid(field, `Input should be ${allowed.map((a) => `'${a}'`).join(' or ')}`, 'literal_error');
  return value;
}

function checkDate(value, field) {
  if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value) || Number.isNaN(Date.parse(value))) throw invalid(field, 'Input should be a valid date', 'date_type');
  return value;
}

function checkTrialWatch(value) {
  if (value === undefined || value === null) return { enabled: false, sponsor: null, condition: null, intervention: null, other_terms: null };
  if (!isObject(value)) throw invalid('trial_watch', 'Input should be a valid object', 'model_type');
  const text = (v) => (typeof v === 'string' && v.trim() !== '' ? v.trim() : null);
  return { enabled: value.enabled === true, sponsor: text(value.sponsor), condition: text(value.condition), intervention: text(value.intervention), other_terms: text(value.other_terms) };
}

function applyChanges(record, monitor, input, creating) {
  const changes = {};
  if (creating || 'name' in input) changes.name = checkName(input.name);
  if ('schedule' in input) changes.schedule = checkChoice(input.schedule, 'schedule', ['automatic', 'reminder']);
  if ('status' in input) changes.status = checkChoice(input.status, 'status', ['active', 'paused']);
  if ('sources' in input) changes.sources = checkSources(input.sources);
  if ('searches' in input) changes.searches = checkSearches(input.searches);
  if ('trial_watch' in input) changes.trial_watch = checkTrialWatch(input.trial_watch);
  if ('start_date' in input) changes.start_date = checkDate(input.start_date, 'start_date');
  if ('settings' in input) {
    if (!isObject(input.settings)) throw invalid('settings', 'Input should be a valid object', 'model_type');
    changes.settings = input.settings;
  }
  if (!creating && 'drug' in input && input.drug !== monitor.drug) throw invalid('drug', 'The drug of a monitor cannot change.');
  const next = { ...monitor, ...changes };
  if (next.kind === 'drug' && (next.sources ?? []).length === 0) throw invalid('sources', 'Pick at least one source.', 'too_short');
  if (!creating && changes.searches) {
    const before = searchesOf(monitor).map((s) => s.terms).join(' | ');
    const after = searchesOf(next).map((s) => s.terms).join(' | ');
    if (before !== after) {
      const history = storeOf(record).history.get(monitor.id) ?? [{ changed_at: monitor.created_at ?? iso(Date.now() - DAY), changed_by_name: null, query: before }];
      history.push({ changed_at: iso(Date.now()), changed_by_name: record.account?.name ?? null, query: after });
      storeOf(record).history.set(monitor.id, history);
    }
  }
  if (changes.status === 'paused') next.pause_reason = null;
  return next;
}

function takeLimit(record, kind) {
  const limits = storeOf(record).limits;
  if (limits[kind] > 0) {
    limits[kind] -= 1;
    throw new HttpError(429, { detail: 'Too many requests. Try again in a minute.' }, { 'Retry-After': '60' });
  }
}

// ---- Runs ----

/**
 * The papers that need a full text join the monitor's list of papers to retrieve, and take the
 * list's item ids, so a file added from the run attaches to the same paper.
 */
function handOn(record, monitor, run, papers) {
  const needFullText = papers.filter((p) => p.outcome === 'needs_pdf' || p.outcome === 'no_full_text');
  if (needFullText.length === 0) return;
  const window = { window_start: run.window_start, window_end: run.window_end };
  const ids = addMonitorPapers(record, monitor.id, run.id, needFullText.map((p) => ({ ...p, ...window })));
  needFullText.forEach((p, i) => {
    if (ids[i]) p.item_id = ids[i];
  });
}

function summarise(monitor, run) {
  monitor.last_run_at = run.started_at;
  monitor.last_window_end = run.window_end;
  monitor.last_run_status = run.status;
  monitor.last_run_cases = run.status === 'running' ? monitor.last_run_cases : run.outcomes?.cases_found ?? 0;
  monitor.last_run_to_review = run.status === 'running' ? monitor.last_run_to_review : run.outcomes?.cases_found ?? 0;
}

function finish(live, sub, record, monitor, run, status = 'complete', outcomes) {
  run.status = status;
  if (status === 'complete' || status === 'nothing_new') {
    run.outcomes = status === 'nothing_new' ? {} : outcomes ?? { cases_found: 1, no_adverse_event: 4, needs_pdf: 2, no_full_text: 1 };
    const found = Object.values(run.outcomes).reduce((a, b) => a + b, 0);
    run.counts = { found, already_seen: spread(run.id, 0, 3), trial_changes: (monitor.sources ?? []).includes(TRIALS) ? 1 : null };
    run.search = searchSnapshot(monitor, run.window_start, run.window_end, found);
    run.progress = { total: found, done: found, stage: 'complete' };
    const cases = run.outcomes.cases_found ?? 0;
    run.reconciliation = status === 'complete' ? { text: `Read ${found} new ${found === 1 ? 'paper' : 'papers'}.`, patients: cases, nil: cases === 0 } : null;
    const papers = makePapers(monitor, run, run.outcomes);
    storeOf(record).papers.set(run.id, papers);
    if (status === 'complete' && monitor.kind === 'drug') {
      run.job_id = randomUUID();
      addJob(record, {
        id: run.job_id,
        job_type: 'pharmacovigilance',
        status: 'complete',
        pv_job: { title: `Week of ${run.window_start}`, drug: monitor.drug, monitor_id: monitor.id, monitor_name: monitor.name, n_done: found, n_articles: found, n_patients: cases },
      });
    }
    handOn(record, monitor, run, papers);
  } else {
    run.outcomes = {};
    run.progress = null;
  }
  summarise(monitor, run);
  monitor.next_run_at = iso(Date.now() + 7 * DAY);
  const pushed = live.push({ type: 'monitor_run_finished', data: { monitor_id: monitor.id, run_id: run.id, status: run.status }, sub });
  const found = run.counts?.found ?? 0;
  tell(record, live, sub, {
    kind: status === 'failed' ? 'job_failed' : 'job_complete',
    title: status === 'failed' ? `Weekly run of ${monitor.name} failed` : `Weekly run of ${monitor.name} finished`,
    body: status === 'failed' ? 'The sources could not be searched. The next run tries again.' : `${found} new ${found === 1 ? 'paper' : 'papers'} found.`,
    link: `/workspace?tab=monitors&monitor=${encodeURIComponent(monitor.id)}`,
  });
  return pushed;
}

function schedule(live, sub, record, monitor, run) {
  const store = storeOf(record);
  if (store.manual) return;
  const timer = setTimeout(() => {
    store.timers.delete(timer);
    if (run.status !== 'running' || !runsOf(record, monitor.id).includes(run)) return;
    const stage = run.progress.stage;
    if (stage === 'queued') run.progress = { total: 0, done: 0, stage: 'fetching' };
    else if (stage === 'fetching') run.progress = { total: 8, done: 0, stage: 'extracting' };
    else if (run.progress.done < run.progress.total) run.progress.done += 1;
    else return void finish(live, sub, record, monitor, run);
    schedule(live, sub, record, monitor, run);
  }, run.progress.stage === 'extracting' ? PACE.readMs : PACE.stageMs);
  timer.unref?.();
  store.timers.add(timer);
}

function startRun(ctx, monitor) {
  const runs = runsOf(ctx.record, monitor.id);
  if (monitor.status === 'paused') throw new HttpError(409, { detail: 'Resume this monitor to run it.' });
  if (runs.some((r) => r.status === 'running')) throw new HttpError(409, { detail: 'A run is already in progress.' });
  const { from } = nextWindow(ctx.record, monitor);
  const run = {
    id: randomUUID(),
    status: 'running',
    window_start: from,
    window_end: dateOnly(Date.now()),
    started_at: iso(Date.now()),
    job_id: null,
    counts: { found: 0, already_seen: 0, trial_changes: null },
    search: null,
    outcomes: {},
    progress: { total: 0, done: 0, stage: 'queued' },
    reconciliation: null,
  };
  runs.unshift(run);
  summarise(monitor, run);
  schedule(ctx.live, ctx.sub, ctx.record, monitor, run);
  return run;
}

// ---- Preview and search help ----

function preview(record, input) {
  const sources = checkSources(input.sources ?? []).filter((s) => LITERATURE.includes(s));
  if (sources.length === 0) throw invalid('sources', 'Pick at least one literature source.', 'too_short');
  const drug = trimmedText(input.drug);
  const searches = input.searches === undefined ? [] : checkSearches(input.searches);
  if (drug === '' && trimmedText(input.query) === '' && searches.length === 0) throw invalid('query', 'Give a drug or a search.', 'missing');
  const count = (text, source) => (source === 'preprints' && spread(text, 0, 5) === 0 ? null : spread(`${text}:${source}`, 0, 240));
  const bySearch = {};
  const counts = {};
  const base = searches.length > 0 ? searches : [{ id: 's1', terms: trimmedText(input.query) || `"${drug}"`, sources }];
  for (const s of base) {
    const own = {};
    for (const source of s.sources ?? sources) if (sources.includes(source)) own[source] = count(s.per_source?.[source] || s.terms, source);
    bySearch[s.id] = own;
    for (const [k, v] of Object.entries(own)) counts[k] = v === null ? (counts[k] ?? null) : (counts[k] ?? 0) + v;
  }
  const sum = Object.values(counts).reduce((a, b) => a + (b ?? 0), 0);
  return { counts, by_search: searches.length > 0 ? bySearch : {}, total: Math.round(sum * 0.82) };
}

function quick(input) {
  const drug = trimmedText(input.drug);
  const focus = trimmedText(input.focus);
  if (drug === '' && focus === '') throw invalid('drug', 'Give a drug or a focus.', 'missing');
  const sources = checkSources(input.sources ?? []).filter((s) => LITERATURE.includes(s));
  if (sources.length === 0) throw invalid('sources', 'Pick at least one literature source.', 'too_short');
  const aliases = Array.isArray(input.aliases) ? input.aliases.filter((a) => typeof a === 'string' && a.trim()).slice(0, 10) : [];
  const names = [drug, ...aliases].filter(Boolean);
  const focusTerms = focus ? focus.split(/\s*,\s*/).filter(Boolean) : ['adverse event', 'toxicity', 'side effect'];
  const bySource = {};
  for (const s of sources) {
    if (s === 'pubmed') bySource[s] = `(${names.map((n) => `"${n}"[tiab]`).join(' OR ')}) AND (${focusTerms.map((t) => `"${t}"[tiab]`).join(' OR ')})`;
    else if (s === 'crossref' || s === 'openalex') bySource[s] = `${names.join(' ')} ${focusTerms.join(' ')}`;
    else bySource[s] = `(${names.map((n) => `"${n}"`).join(' OR ')}) AND (${focusTerms.map((t) => `"${t}"`).join(' OR ')})`;
  }
  const brand = drug ? [{ source: 'pubmed', name: `${drug} biosimilar` }] : [];
  return {
    by_source: bySource,
    note: 'Written for adverse-event reports; each source gets its own syntax.',
    names: [...brand, ...aliases.map((name) => ({ source: sources[0], name }))],
    pubmed_count: sources.includes('pubmed') ? spread(`${drug}:${focus}`, 40, 2400) : null,
    issues: focus.toLowerCase().includes('zzz') ? ['zzz'] : [],
  };
}

// ---- Routes ----

const download = (bytes, name) => [200, bytes, { 'Content-Type': 'application/pdf', 'Content-Disposition': `attachment; filename="${name}"` }];
const slug = (text) => String(text ?? 'monitor').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'monitor';

function report(monitor, run) {
  const outcomes = Object.entries(run.outcomes ?? {}).map(([k, v]) => `${k.replaceAll('_', ' ')}: ${v}`);
  return makePdf([[`Weekly report: ${monitor.name}`, `Searched ${run.window_start} to ${run.window_end}`, `${run.counts?.found ?? 0} papers found`, ...outcomes].join('\n')], { title: 'Weekly report' });
}

const DONE = new Set(['complete', 'nothing_new']);

export const PV_MONITOR_ROUTES = [
  // Fixed paths first: they would otherwise read as a monitor id.
  ['GET', 'pv/monitors/sources', () => [200, MONITOR_SOURCES]],
  [
    'POST',
    'pv/monitors/preview',
    ({ record, body }) => {
      takeLimit(record, 'preview');
      storeOf(record).requests.push({ path: 'preview', body });
      return [200, preview(record, objectBody(body))];
    },
  ],
  [
    'POST',
    'search_assist/quick',
    ({ record, body }) => {
      takeLimit(record, 'quick');
      storeOf(record).requests.push({ path: 'quick', body });
      return [200, quick(objectBody(body))];
    },
  ],
  [
    'POST',
    'pv/monitors',
    ({ record, body }) => {
      const input = objectBody(body);
      if (input.kind !== undefined && input.kind !== 'drug') throw invalid('kind', "Input should be 'drug'", 'literal_error');
      const drug = trimmedText(input.drug);
      const base = {
        id: randomUUID(), kind: 'drug', drug: drug || null, name: '', sources: ['pubmed'], searches: [], query: null,
        trial_watch: checkTrialWatch(null), schedule: 'automatic', status: 'active', pause_reason: null,
        next_run_at: iso(Date.now() + 7 * DAY), start_date: dateOnly(Date.now() - 30 * DAY), settings: {},
        last_window_end: null, last_run_at: null, last_run_status: null, last_run_cases: null, last_run_to_review: 0, created_at: iso(Date.now()),
      };
      const monitor = applyChanges(record, base, input, true);
      if (searchesOf(monitor).length === 0 && !(monitor.sources ?? []).includes(TRIALS)) throw invalid('drug', 'Give a drug or a search.', 'missing');
      storeOf(record).requests.push({ path: 'create', body });
      workspaceOf(record).monitors.unshift(monitor);
      storeOf(record).runs.set(monitor.id, []);
      return [200, publicMonitor(record, monitor)];
    },
  ],
  ['GET', 'pv/monitors/:id', ({ record, params }) => [200, detail(record, monitorWithRuns(record, params.id))]],
  [
    'PATCH',
    'pv/monitors/:id',
    ({ record, params, body }) => {
      const monitor = monitorWithRuns(record, params.id);
      const next = applyChanges(record, monitor, objectBody(body), false);
      storeOf(record).requests.push({ path: 'patch', body });
      Object.assign(monitor, next);
      return [200, publicMonitor(record, monitor)];
    },
  ],
  [
    'DELETE',
    'pv/monitors/:id',
    ({ record, params }) => {
      monitorWithRuns(record, params.id);
      const store = workspaceOf(record);
      store.monitors = store.monitors.filter((m) => m.id !== params.id);
      storeOf(record).runs.delete(params.id);
      return [204];
    },
  ],
  [
    'POST',
    'pv/monitors/:id/run',
    (ctx) => {
      takeLimit(ctx.record, 'run');
      const run = startRun(ctx, monitorWithRuns(ctx.record, ctx.params.id));
      return [200, run];
    },
  ],
  [
    'GET',
    'pv/monitors/:id/runs/:run/papers',
    ({ record, params, url }) => {
      monitorWithRuns(record, params.id);
      if (!runsOf(record, params.id).some((r) => r.id === params.run)) throw notFound('Run');
      const status = url.searchParams.get('status');
      const limit = Number(url.searchParams.get('limit') ?? 500);
      if (!Number.isInteger(limit) || limit < 1 || limit > 500) throw new HttpError(422, { detail: [{ loc: ['query', 'limit'], msg: 'Input should be a whole number from 1 to 500', type: 'int_parsing' }] });
      let items = storeOf(record).papers.get(params.run) ?? [];
      if (status === 'needs_pdf') items = items.filter((p) => p.outcome === 'needs_pdf' || p.outcome === 'no_full_text');
      else if (status) items = items.filter((p) => p.outcome === status);
      return [200, { items: items.slice(0, limit) }];
    },
  ],
  [
    'GET',
    'pv/monitors/:id/report.pdf',
    ({ record, params }) => {
      const monitor = monitorWithRuns(record, params.id);
      const run = runsOf(record, monitor.id).find((r) => DONE.has(r.status));
      if (!run) throw notFound('Report');
      return download(report(monitor, run), `${slug(monitor.name)}-weekly-report.pdf`);
    },
  ],
  [
    'GET',
    'pv/monitors/:id/runs/:run/report.pdf',
    ({ record, params }) => {
      const monitor = monitorWithRuns(record, params.id);
      const run = runsOf(record, monitor.id).find((r) => r.id === params.run);
      if (!run || !DONE.has(run.status)) throw notFound('Report');
      return download(report(monitor, run), `${slug(monitor.name)}-${run.window_end}.pdf`);
    },
  ],
];

function controlTarget(ctx, body) {
  if (!isObject(body) || typeof body.monitor_id !== 'string') throw new HttpError(400, { detail: 'name a monitor_id' });
  const sub = typeof body.sub === 'string' ? body.sub : ctx.defaultSub;
  const record = ctx.state.of(sub);
  const monitor = workspaceOf(record).monitors.find((m) => m.id === body.monitor_id);
  if (!monitor) throw new HttpError(404, { detail: 'no such monitor' });
  seedRuns(record, monitor);
  const run = runsOf(record, monitor.id).find((r) => r.status === 'running');
  return { sub, record, monitor, run };
}

const whole = (v, name) => {
  if (v !== undefined && (!Number.isInteger(v) || v < 0)) throw new HttpError(400, { detail: `${name} must be a whole number` });
  return v;
};

/** Holds the user's monitor runs for the step controls (their timers stop), or lets new ones run. */
export function holdMonitorRuns(record, manual) {
  const store = storeOf(record);
  store.manual = manual;
  if (manual) for (const t of store.timers) clearTimeout(t);
  if (manual) store.timers.clear();
}

/** Test controls: pace runs by hand, move one through its stages, finish it, limit the rate. */
export const pvMonitorControls = {
  'POST /__control/pv-monitors/manual': ({ ctx, body }) => {
    const input = isObject(body) ? body : {};
    const record = ctx.state.of(typeof input.sub === 'string' ? input.sub : ctx.defaultSub);
    holdMonitorRuns(record, input.manual !== false);
    return { manual: storeOf(record).manual };
  },
  'POST /__control/pv-monitors/stage': ({ ctx, body }) => {
    const { run } = controlTarget(ctx, body);
    if (!run) throw new HttpError(409, { detail: 'no run is in progress' });
    if (!STAGES.includes(body.stage)) throw new HttpError(400, { detail: `stage must be one of ${STAGES.join(', ')}` });
    run.progress = { total: whole(body.total, 'total') ?? run.progress?.total ?? 0, done: whole(body.done, 'done') ?? 0, stage: body.stage };
    if (typeof body.job_id === 'string') run.job_id = body.job_id;
    return { run_id: run.id, progress: run.progress };
  },
  'POST /__control/pv-monitors/finish': ({ ctx, body }) => {
    const { sub, record, monitor, run } = controlTarget(ctx, body);
    if (!run) throw new HttpError(409, { detail: 'no run is in progress' });
    const status = body.status ?? 'complete';
    if (!['complete', 'failed', 'nothing_new'].includes(status)) throw new HttpError(400, { detail: 'status must be complete, failed or nothing_new' });
    if (body.outcomes !== undefined && !(isObject(body.outcomes) && Object.values(body.outcomes).every((v) => Number.isInteger(v) && v >= 0))) {
      throw new HttpError(400, { detail: 'outcomes must map outcomes to whole numbers' });
    }
    const pushed = finish(ctx.live, sub, record, monitor, run, status, body.outcomes);
    return { run_id: run.id, ...pushed };
  },
  'POST /__control/pv-monitors/rate-limit': ({ ctx, body }) => {
    const input = isObject(body) ? body : {};
    const store = storeOf(ctx.state.of(typeof input.sub === 'string' ? input.sub : ctx.defaultSub));
    const kind = input.kind ?? 'preview';
    if (!(kind in store.limits)) throw new HttpError(400, { detail: 'kind must be preview, quick or run' });
    store.limits[kind] = whole(input.times, 'times') ?? 1;
    return { ...store.limits };
  },
  // What the monitor pages sent: creates, changes, previews and search-help requests, oldest first.
  'GET /__control/pv-monitors/requests': ({ ctx, url }) => ({ requests: storeOf(ctx.state.of(url.searchParams.get('sub') ?? ctx.defaultSub)).requests }),
};
