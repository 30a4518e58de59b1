// The cases of a complete drug-safety check: queues, labels, route summaries, the filtered and
// sorted case list, case detail, review, the article text and PDF, and the downloads. Cases are
// made from the check's id, so every run of the stand-in shows the same realistic set; reviews
// are kept per user. Read-only access is refused here, as the service does.
import { createHash } from 'node:crypto';

import { HttpError } from '../http.mjs';
import { makePdf } from '../pdf.mjs';
import { invalid, notFound, objectBody } from './helpers.mjs';
import { checkIds, findCheck } from './pv.mjs';
import { SEEDED, workspaceOf } from './workspace.mjs';

const REVIEW_STATUSES = ['todo', 'report', 'not_case', 'follow_up'];
const QUEUE_KEYS = ['needs_review', 'to_report', 'not_reportable'];
const NOTE_LIMIT = 2000;

// "Malta" and "Singapore" are too small for the world map; "United States" is the service's name.
const COUNTRIES = ['United States', 'Germany', 'United States', 'Japan', 'United Kingdom', 'United States', 'France', 'Brazil', 'Germany', 'India', 'Malta', 'United States', 'Canada', null, 'Italy', 'United Kingdom', 'Singapore', 'Australia', 'United States', 'Spain'];
const EVENTS = [
  ['Acute pancreatitis', 'hospitalization'],
  ['Nausea and vomiting', null],
  ['Cholelithiasis', 'hospitalization'],
  ['Hypoglycaemia', 'life_threatening'],
  ['Injection-site reaction', null],
  ['Diabetic retinopathy worsening', 'medically_important'],
  ['Anaphylaxis', 'life_threatening'],
  ['Acute kidney injury', 'hospitalization'],
];
const SEXES = ['Female', 'Male', 'female', null];
const AGES = ['45 years', '62', '38 yrs', '71 years', null, '29 years', '55 yr'];

const DAY = 86_400_000;
const dateOnly = (ms) => new Date(ms).toISOString().slice(0, 10);

function passagesFor(prefix, event, who) {
  return [
    { id: `${prefix}-p1`, section: 'Case presentation', page: 1, text: `A patient (${who || 'age not stated'}) was started on the drug for type 2 diabetes.` },
    { id: `${prefix}-p2`, section: 'Case presentation', page: 1, text: `Three weeks later the patient developed ${event.toLowerCase()} and was seen at the clinic.` },
    { id: `${prefix}-p3`, section: 'Discussion', page: 2, text: `The authors considered the drug the most likely cause of the ${event.toLowerCase()}.` },
  ];
}

// Case ids are opaque to the page, as the service's are; they do not name their check.
const caseId = (jobId, i) => {
  const h = createHash('sha256').update(`${jobId}/case/${i}`).digest('hex');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-8${h.slice(17, 20)}-${h.slice(20, 32)}`;
};

// One case per patient each article reports, so the counts agree with the check record.
function makeCases(check) {
  const articles = (check.articles ?? []).flatMap((a) => Array.from({ length: Math.max(0, a.n_patients ?? 0) }, () => a));
  const count = articles.length;
  const now = Date.now();
  return Array.from({ length: count }, (_, i) => {
    const id = caseId(check.job_id, i);
    const article = articles[i];
    const [term, serious] = EVENTS[i % EVENTS.length];
    const queue = oneQueue.get(check.job_id) ?? (i % 3 === 0 ? 'needs_review' : i % 3 === 1 ? 'to_report' : 'not_reportable');
    const country = COUNTRIES[i % COUNTRIES.length];
    const age = AGES[i % AGES.length];
    const sex = SEXES[i % SEXES.length];
    const due = now + ((i % 9) - 3) * DAY;
    const deadlines =
      queue === 'not_reportable' || !serious
        ? []
        : [
            { route: 'EU_15_day', due_date: dateOnly(due), certain: i % 4 !== 0, basis: null },
            ...(i % 5 === 0 ? [{ route: 'US_15_day', due_date: dateOnly(due + 2 * DAY), certain: true, basis: null }] : []),
          ];
    const events = [{ key: `ev-${id}-1`, term, serious: serious ? 'yes' : 'no', seriousness: serious ? { [serious]: 'yes' } : {}, suspected: i % 7 === 3 ? 'review' : 'yes', passage_id: `${id}-p2`, quote: `developed ${term.toLowerCase()}` }];
    if (i % 4 === 2) events.push({ key: `ev-${id}-2`, term: 'Headache', serious: 'no', seriousness: {}, suspected: 'unknown', passage_id: null, quote: null });
    return {
      id,
      patient_key: `${article.pmid ? `PMID ${article.pmid}` : 'Article'} patient ${(i % 3) + 1}`,
      label: `Patient ${i + 1}`,
      age,
      sex,
      country,
      queue,
      article_id: article.id,
      article_title: article.title,
      source: { title: article.title, pmid: article.pmid ?? null, doi: article.doi ?? null, retracted: i === 7 },
      events,
      deadlines,
      periodic: queue !== 'not_reportable' && !serious,
      tags: i % 6 === 1 ? [{ check_id: 'rule-pediatric', name: 'Paediatric use', action: 'review' }] : [],
      of_interest: ['yes', 'no', 'unknown', 'review'][i % 4],
      special: i % 8 === 5 ? ['pregnancy_exposure'] : i % 11 === 4 ? ['off_label_use'] : [],
      reason_label: queue === 'needs_review' ? 'The reporter is not clearly identified.' : queue === 'not_reportable' ? 'No identifiable patient.' : null,
      from_affiliation: country === null && i % 2 === 0,
      passages: passagesFor(`c${i + 1}`, term, [age, sex].filter(Boolean).join(', ')),
    };
  });
}

// Per user: the cases of each check and the reviews saved on them, and which check holds a case.
const stores = new WeakMap();
const indexes = new WeakMap();
function index(record) {
  let map = indexes.get(record);
  if (!map) indexes.set(record, (map = new Map()));
  return map;
}
function casesOf(record, check) {
  let store = stores.get(record);
  if (!store) stores.set(record, (store = new Map()));
  let entry = store.get(check.job_id);
  if (!entry) {
    store.set(check.job_id, (entry = { cases: makeCases(check), reviews: new Map() }));
    for (const c of entry.cases) index(record).set(c.id, check.job_id);
  }
  return entry;
}

// Test controls: answers held back, by path fragment, to show the page drops stale ones.
const delays = [];
let pdfType = 'application/pdf';
// Checks whose cases all sit in one queue (for the benchmarks' long queues).
const oneQueue = new Map();
// Bytes of another PDF (a real one, from a test) answered for every article instead.
let articlePdf = null;

async function maybeDelay(url) {
  const rule = delays.find((d) => url.pathname.includes(d.path) && (!d.query || url.search.includes(d.query)));
  if (!rule) return;
  if (rule.times !== null && --rule.times <= 0) delays.splice(delays.indexOf(rule), 1);
  await new Promise((resolve) => setTimeout(resolve, rule.ms));
}

function checkFor(record, id) {
  const check = findCheck(record, id);
  if (!check) throw notFound('Check');
  return check;
}

// Any case of any check the user holds, whatever its id looks like.
function findCase(record, patientId) {
  let checkId = index(record).get(patientId);
  if (!checkId) {
    for (const id of checkIds(record)) {
      const check = findCheck(record, id);
      if (check) casesOf(record, check);
    }
    checkId = index(record).get(patientId);
  }
  const check = checkId ? findCheck(record, checkId) : null;
  const entry = check ? casesOf(record, check) : null;
  const found = entry?.cases.find((c) => c.id === patientId);
  if (!found) throw notFound('Patient');
  return { check, entry, found };
}

function findArticle(record, articleId) {
  for (const id of checkIds(record)) {
    const check = findCheck(record, id);
    const article = check?.articles?.find((a) => a.id === articleId);
    if (article) return { check, article };
  }
  throw notFound('Article');
}

const readOnly = (check) => check.access === 'viewer' || check.access === 'commenter';
const refuse = (detail) => new HttpError(403, { detail });

const reviewOf = (entry, c) => entry.reviews.get(c.id) ?? { status: 'todo', note: '', by_name: null, at: null };

function effective(c, review) {
  if (review.status !== 'todo') return { effective_status: review.status, decided_by: 'reviewer' };
  if (c.queue === 'to_report') return { effective_status: 'report', decided_by: 'system' };
  if (c.queue === 'not_reportable') return { effective_status: 'not_case', decided_by: 'system' };
  return { effective_status: 'todo', decided_by: null };
}

function row(entry, c) {
  const { passages: _p, special: _s, reason_label: _r, from_affiliation: _f, ...fields } = c;
  const review = reviewOf(entry, c);
  return { ...fields, review, ...effective(c, review) };
}

const today = () => dateOnly(Date.now());
const counted = (n, noun) => `${n.toLocaleString('en-US')} ${n === 1 ? noun : `${noun}s`}`;
const overdue = (entry, c) => reviewOf(entry, c).status === 'todo' && c.deadlines.some((d) => d.due_date < today());

function queueCounts(check, entry) {
  const counts = Object.fromEntries(QUEUE_KEYS.map((q) => [q, 0]));
  const reviewed = Object.fromEntries(QUEUE_KEYS.map((q) => [q, 0]));
  for (const c of entry.cases) {
    counts[c.queue] += 1;
    if (reviewOf(entry, c).status !== 'todo') reviewed[c.queue] += 1;
  }
  const failed = (check.articles ?? []).filter((a) => a.status === 'failed').length;
  const waiting = check.monitor_id ? 3 : 0;
  return {
    ...counts,
    overdue: entry.cases.filter((c) => overdue(entry, c)).length,
    reviewed,
    overridden: { to_report: reviewed.to_report, not_reportable: reviewed.not_reportable },
    of_interest: entry.cases.filter((c) => c.of_interest === 'yes').length,
    reconciliation: {
      nil: entry.cases.length === 0,
      text: `${counted(check.n_articles ?? 0, 'article')} read; ${counted(entry.cases.length, 'patient')} with an adverse event.`,
      parts: { could_not_read: failed },
      waiting,
      window_start: check.monitor_id ? dateOnly(Date.now() - 8 * DAY) : null,
      window_end: check.monitor_id ? dateOnly(Date.now() - DAY) : null,
      period: check.monitor_id ? 'in the week to yesterday' : null,
      sources: check.monitor_id ? ['PubMed', 'Europe PMC', 'Crossref'] : [],
    },
  };
}

/** The list with every filter and the sort applied, as the service does. */
export function filterCases(entry, params) {
  const queue = params.get('queue') ?? 'needs_review';
  if (!QUEUE_KEYS.includes(queue)) throw invalid('queue', `Input should be one of ${QUEUE_KEYS.join(', ')}`, 'enum');
  const q = (params.get('q') ?? '').trim().toLowerCase();
  const country = params.get('country');
  const label = params.get('label');
  const ruleId = params.get('check');
  const status = params.get('status');
  const interest = params.get('interest');
  const sort = params.get('sort') ?? 'due';
  if (!['due', 'article'].includes(sort)) throw invalid('sort', "Input should be 'due' or 'article'", 'enum');
  const rows = entry.cases.filter((c) => {
    if (c.queue !== queue) return false;
    if (country && c.country !== country) return false;
    if (label && !c.special.includes(label.split(':')[0])) return false;
    if (ruleId && !c.tags.some((t) => t.check_id === ruleId)) return false;
    if (status && reviewOf(entry, c).status !== status) return false;
    if (interest && c.of_interest !== interest) return false;
    if (q && ![c.label, c.patient_key, c.article_title, ...c.events.map((e) => e.term)].some((t) => String(t ?? '').toLowerCase().includes(q))) return false;
    return true;
  });
  const firstDue = (c) => c.deadlines.map((d) => d.due_date).sort()[0] ?? '9999';
  rows.sort((a, b) => (sort === 'due' ? firstDue(a).localeCompare(firstDue(b)) : String(a.article_title).localeCompare(String(b.article_title))) || a.id.localeCompare(b.id));
  return rows.map((c) => row(entry, c));
}

function routeSummary(entry, route) {
  const cases = entry.cases.filter((c) => route === 'valid_case' || c.deadlines.some((d) => d.route === route));
  const outcome = (c) => (c.queue === 'to_report' ? 'auto_flag' : c.queue === 'not_reportable' ? 'reject' : c.events.length > 1 ? 'missing_evidence' : 'review');
  const counts = { auto_flag: 0, review: 0, missing_evidence: 0, reject: 0 };
  const reasons = new Map();
  const countries = new Map();
  for (const c of cases) {
    counts[outcome(c)] += 1;
    if (c.reason_label) reasons.set(c.reason_label, (reasons.get(c.reason_label) ?? 0) + 1);
    const key = c.country ?? null;
    const place = countries.get(key) ?? { country: key, count: 0, from_affiliation: 0 };
    place.count += 1;
    if (c.from_affiliation) place.from_affiliation += 1;
    countries.set(key, place);
  }
  return {
    route,
    total: cases.length,
    counts,
    reasons: [...reasons].map(([label, count]) => ({ reason: label, label, count })),
    countries: [...countries.values()],
  };
}

// The article's PDF as the page shows it: per page, a heading and the passages placed there,
// wrapped to the page; each passage keeps the boxes of its lines, in PDF points.
const WRAP = 68;
function wrap(text) {
  const lines = [];
  let line = '';
  for (const word of String(text).split(/\s+/)) {
    if (line && line.length + 1 + word.length > WRAP) {
      lines.push(line);
      line = word;
    } else line = line ? `${line} ${word}` : word;
  }
  if (line) lines.push(line);
  return lines;
}

function articleLayout(entry, article) {
  const passages = entry.cases.filter((c) => c.article_id === article.id).flatMap((c) => c.passages);
  const pageCount = Math.max(1, ...passages.map((p) => p.page ?? 1));
  const pages = Array.from({ length: pageCount }, (_, i) => [i === 0 ? String(article.title ?? 'Article') : `${article.title ?? 'Article'} (continued)`, '']);
  const rects = new Map();
  for (const p of passages) {
    const lines = pages[(p.page ?? 1) - 1];
    const boxes = wrap(p.text).map((text) => {
      const y = 720 - lines.length * 20;
      lines.push(text);
      return [72, y - 4, Math.min(560, 72 + text.length * 6.6), y + 12];
    });
    lines.push('');
    rects.set(p.id, boxes);
  }
  return { pages: pages.map((lines) => lines.join('\n')), rects };
}

function detail(check, entry, c) {
  const base = row(entry, c);
  const article = check.articles?.find((a) => a.id === c.article_id);
  const { rects } = article ? articleLayout(entry, article) : { rects: new Map() };
  // The service boxes the passage that places the event; the others are found by their text.
  const withHighlight = (p, i) => ({ passage_id: p.id, page: p.page, text: p.text, highlight: i === 1 && rects.has(p.id) ? { status: 'ok', page: p.page, rects: rects.get(p.id) } : null });
  const [event] = c.events;
  return {
    ...base,
    pdf_available: true,
    retracted: c.source.retracted,
    title: c.source.title,
    locations: c.passages.map(withHighlight),
    fields: [
      { key: 'age', label: 'Age', value: c.age, quote: c.age ? c.passages[0].text : null, passage_id: c.passages[0].id, stated: true },
      { key: 'sex', label: 'Sex', value: c.sex, quote: c.sex ? c.passages[0].text : null, passage_id: c.passages[0].id, stated: true },
      { key: 'country', label: 'Country', value: c.country, quote: null, passage_id: null, stated: null },
      { key: 'onset', label: 'Time to onset', value: '3 weeks', quote: 'Three weeks later', passage_id: c.passages[1].id, stated: false },
    ],
    custom: check.settings?.custom_checks?.length
      ? check.settings.custom_checks.map((r) => ({ check_id: r.id, kind: r.kind ?? 'question', name: r.name ?? r.text, reason: 'Read from the case presentation.', answer: 'yes' }))
      : [],
    decisions: [
      { entity_id: c.patient_key, label_id: 'identifiable_patient', decision: c.queue === 'not_reportable' ? 'no' : 'yes' },
      { entity_id: c.patient_key, label_id: 'identifiable_reporter', decision: c.queue === 'needs_review' ? 'review' : 'yes' },
      { entity_id: c.patient_key, label_id: 'identifiable_target_product', decision: 'yes' },
      { entity_id: c.patient_key, label_id: 'identifiable_adverse_event', decision: 'yes' },
      ...c.special.map((s) => ({ entity_id: `${c.patient_key}-X1`, label_id: s, jurisdiction: s === 'off_label_use' ? 'EU' : null, decision: 'yes' })),
    ],
    routes: { valid_case: { outcome: c.queue === 'to_report' ? 'auto_flag' : c.queue === 'not_reportable' ? 'reject' : 'review', reason_label: c.reason_label } },
    of_interest_reason: c.of_interest === 'yes' ? 'The patient is a child, which your standard asks for.' : null,
    obligations: c.deadlines.map((d) => ({ label: d.route === 'EU_15_day' ? 'EU expedited report (15 days)' : 'US 15-day Alert report', kind: 'expedited', due_date: d.due_date, certain: d.certain, basis: 'Serious case from the literature.', status: d.certain ? 'verified' : 'partial', source: 'GVP Module VI', as_of: '2025-06-01' })).concat(
      c.periodic ? [{ label: 'Periodic safety report', kind: 'periodic', due_date: null, certain: null, basis: null, status: 'verified' }] : [],
    ),
    events: c.events.map((e) => ({ ...e, onset: '3 weeks', outcome: 'Recovered', no_label_us: false, unexpected_us: e === event ? 'no' : 'unknown', no_label_eu: true, unexpected_eu: null, stated: true, highlight: null })),
  };
}

const csvCell = (v) => {
  const text = v === null || v === undefined ? '' : String(v);
  return /^[=+\-@\t\r]/.test(text) ? `"'${text.replace(/"/g, '""')}"` : `"${text.replace(/"/g, '""')}"`;
};

const download = (bytes, type, name) => [200, bytes, { 'Content-Type': type, 'Content-Disposition': `attachment; filename="${name}"` }];

export const PV_CASE_ROUTES = [
  [
    'GET',
    'pv/jobs/:id/queues',
    async ({ record, params, url }) => {
      await maybeDelay(url);
      const check = checkFor(record, params.id);
      return [200, queueCounts(check, casesOf(record, check))];
    },
  ],
  [
    'GET',
    'pv/jobs/:id/labels',
    ({ record, params }) => {
      const entry = casesOf(record, checkFor(record, params.id));
      const count = (id) => entry.cases.filter((c) => c.special.includes(id)).length;
      return [
        200,
        {
          total_patients: entry.cases.length,
          groups: [
            {
              group: 'special_situations',
              title: 'Special situations',
              labels: [
                { label_id: 'pregnancy_exposure', jurisdiction: null, title: 'Exposure in pregnancy', yes: count('pregnancy_exposure'), review: 0 },
                { label_id: 'off_label_use', jurisdiction: null, title: 'Off-label use', yes: count('off_label_use'), review: 1 },
              ],
            },
            {
              group: 'seriousness',
              title: 'Seriousness (ICH E2A)',
              labels: [{ label_id: 'hospitalization', jurisdiction: null, title: 'Hospitalization', yes: entry.cases.filter((c) => c.events[0].seriousness.hospitalization).length, review: 0 }],
            },
          ],
        },
      ];
    },
  ],
  [
    'GET',
    'pv/jobs/:id/summary',
    ({ record, params, url }) => {
      const route = url.searchParams.get('route') ?? 'valid_case';
      if (!['valid_case', 'EU_15_day', 'US_15_day'].includes(route)) throw invalid('route', 'Unknown route', 'enum');
      return [200, routeSummary(casesOf(record, checkFor(record, params.id)), route)];
    },
  ],
  [
    'GET',
    'pv/jobs/:id/patients',
    async ({ record, params, url }) => {
      await maybeDelay(url);
      return [200, filterCases(casesOf(record, checkFor(record, params.id)), url.searchParams)];
    },
  ],
  [
    'GET',
    'pv/patients/:id',
    ({ record, params }) => {
      const { check, entry, found } = findCase(record, params.id);
      return [200, detail(check, entry, found)];
    },
  ],
  [
    'PATCH',
    'pv/patients/:id/review',
    async ({ record, params, body, url }) => {
      const { check, entry, found } = findCase(record, params.id);
      if (readOnly(check)) throw refuse('You can only view this check.');
      objectBody(body);
      if (!REVIEW_STATUSES.includes(body.status)) throw invalid('status', `Input should be one of ${REVIEW_STATUSES.join(', ')}`, 'enum');
      if (body.note !== undefined && body.note !== null && (typeof body.note !== 'string' || body.note.length > NOTE_LIMIT)) {
        throw invalid('note', `String should have at most ${NOTE_LIMIT} characters`, 'string_too_long');
      }
      await maybeDelay(url);
      const review = { status: body.status, note: body.note ?? '', by_name: record.profile?.name ?? 'You', at: new Date().toISOString() };
      entry.reviews.set(found.id, review);
      reviewLog.push({ patient_id: found.id, status: review.status, note: review.note });
      return [200, review];
    },
  ],
  [
    'GET',
    'pv/patients/:id/cioms.pdf',
    ({ record, params }) => {
      const { found } = findCase(record, params.id);
      return download(makePdf([`CIOMS I draft - ${found.patient_key}`, found.events.map((e) => e.term).join('; ')], { title: 'CIOMS draft' }), 'application/pdf', `cioms-${found.id}.pdf`);
    },
  ],
  [
    'GET',
    'pv/articles/:id/passages',
    ({ record, params }) => {
      const { check } = findArticle(record, params.id);
      const entry = casesOf(record, check);
      const passages = entry.cases.filter((c) => c.article_id === params.id).flatMap((c) => c.passages);
      return [200, passages];
    },
  ],
  [
    'GET',
    'pv/articles/:id/pdf',
    ({ record, params }) => {
      const { check, article } = findArticle(record, params.id);
      if (check.access === 'commenter') throw refuse('Commenters cannot open the PDFs of this check.');
      const bytes = articlePdf ?? makePdf(articleLayout(casesOf(record, check), article).pages, { title: article.title ?? 'Article' });
      return [200, bytes, { 'Content-Type': pdfType }];
    },
  ],
  [
    'GET',
    'pv/jobs/:id/export.csv',
    ({ record, params }) => {
      const check = checkFor(record, params.id);
      const entry = casesOf(record, check);
      const head = ['patient', 'age', 'sex', 'country', 'queue', 'event', 'review'];
      const lines = entry.cases.map((c) => [c.label, c.age, c.sex, c.country, c.queue, c.events[0].term, reviewOf(entry, c).status].map(csvCell).join(','));
      return download(Buffer.from(`\uFEFF${[head.map(csvCell).join(','), ...lines].join('\r\n')}\r\n`), 'text/csv; charset=utf-8', `${check.drug ?? 'check'}-patients.csv`.toLowerCase());
    },
  ],
  [
    'GET',
    'pv/jobs/:id/report.pdf',
    ({ record, params }) => {
      const check = checkFor(record, params.id);
      const entry = casesOf(record, check);
      return download(makePdf([`Drug-safety report: ${check.drug}`, `${entry.cases.length} patients with an adverse event`], { title: 'Report' }), 'application/pdf', `${String(check.drug ?? 'check').toLowerCase()}-report.pdf`);
    },
  ],
  [
    'POST',
    'pv/jobs/:id/retry_failed',
    ({ record, params }) => {
      const check = checkFor(record, params.id);
      if (readOnly(check)) throw refuse('You can only view this check.');
      const failed = (check.articles ?? []).filter((a) => a.status === 'failed');
      for (const a of failed) a.status = 'pending';
      return [200, { retried: failed.length }];
    },
  ],
];

const reviewLog = [];

export const pvCaseControls = {
  // Hold back answers whose path holds `path` (and whose query holds `query`) by `ms`, for the
  // next `times` of them when given.
  'POST /__control/pv/delay': ({ body }) => {
    if (!body || typeof body.path !== 'string' || !Number.isInteger(body.ms)) throw new HttpError(400, { detail: 'name a path and ms' });
    delays.unshift({ path: body.path, query: typeof body.query === 'string' ? body.query : null, ms: body.ms, times: Number.isInteger(body.times) && body.times > 0 ? body.times : null });
    return { ok: true };
  },
  // The type the article PDF is answered with, to show the page does not trust it.
  'POST /__control/pv/pdf_type': ({ body }) => {
    pdfType = typeof body?.type === 'string' ? body.type : 'application/pdf';
    return { ok: true };
  },
  // The signed-in user's access to a check: owner, editor, commenter or viewer.
  'POST /__control/pv/access': ({ ctx, body }) => {
    if (!body || typeof body.job_id !== 'string' || !['owner', 'editor', 'commenter', 'viewer'].includes(body.access)) throw new HttpError(400, { detail: 'name a job_id and an access' });
    const record = ctx.state.of(typeof body.sub === 'string' ? body.sub : ctx.defaultSub);
    const listed = workspaceOf(record).jobs.find((j) => j.id === body.job_id);
    const check = findCheck(record, body.job_id);
    if (!listed && !check) throw new HttpError(404, { detail: 'no such check' });
    if (listed) listed.access = body.access;
    if (check) check.access = body.access;
    return { ok: true };
  },
  // Answer every article with these PDF bytes (base64), or with the made one again (null).
  'POST /__control/pv/article_pdf': ({ body }) => {
    articlePdf = typeof body?.base64 === 'string' ? Buffer.from(body.base64, 'base64') : null;
    return { ok: true };
  },
  // Mark a listed check as holding patient data (or not).
  'POST /__control/pv/contains_phi': ({ ctx, body }) => {
    if (!body || typeof body.job_id !== 'string' || typeof body.value !== 'boolean') throw new HttpError(400, { detail: 'name a job_id and a value' });
    const listed = workspaceOf(ctx.state.of(typeof body.sub === 'string' ? body.sub : ctx.defaultSub)).jobs.find((j) => j.id === body.job_id);
    if (!listed) throw new HttpError(404, { detail: 'no such check' });
    listed.contains_phi = body.value;
    return { ok: true };
  },
  // Give a listed check `count` patients, all in `queue` when named; its cases are made anew.
  'POST /__control/pv/cases': ({ ctx, body }) => {
    if (!body || typeof body.job_id !== 'string' || !Number.isInteger(body.count) || body.count < 0 || body.count > 20_000) throw new HttpError(400, { detail: 'name a job_id and a count up to 20000' });
    if (body.queue !== undefined && !QUEUE_KEYS.includes(body.queue)) throw new HttpError(400, { detail: 'unknown queue' });
    const record = ctx.state.of(typeof body.sub === 'string' ? body.sub : ctx.defaultSub);
    const listed = workspaceOf(record).jobs.find((j) => j.id === body.job_id && j.pv_job);
    if (!listed) throw new HttpError(404, { detail: 'no such check' });
    listed.pv_job.n_patients = body.count;
    if (body.queue) oneQueue.set(body.job_id, body.queue);
    else oneQueue.delete(body.job_id);
    stores.get(record)?.delete(body.job_id);
    return { ok: true };
  },
  'GET /__control/pv/reviews': () => ({ reviews: reviewLog }),
  'POST /__control/pv/cases_reset': () => {
    delays.length = 0;
    reviewLog.length = 0;
    pdfType = 'application/pdf';
    articlePdf = null;
    oneQueue.clear();
    return { ok: true };
  },
};
