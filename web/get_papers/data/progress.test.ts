import { describe, expect, it } from 'vitest';

import {
  actionError,
  browserStep,
  detailLines,
  estimate,
  explanation,
  INITIAL_RECORD,
  itemPill,
  mainLine,
  progressPercent,
  readRecord,
  stripSteps,
  type RunItem,
  type RunRecord,
  type RunStatus,
} from './progress';

function runItem(over: Partial<RunItem> = {}): RunItem {
  return {
    id: 'p1',
    title: 'Paper one',
    state: 'queued',
    source: '',
    reason: '',
    message: '',
    url: '',
    domain: '',
    free_checking: false,
    resting: false,
    free_try: '',
    oa_status: '',
    vault_ids: [],
    diag: null,
    ...over,
  };
}

const record = (over: Partial<RunRecord> = {}): RunRecord => ({ ...INITIAL_RECORD, status: 'running', ...over });

describe('status record', () => {
  it('reads a partial answer over the initial record', () => {
    const r = readRecord({ status: 'bogus', done: 'x', items: [{ id: 'a', state: 'saved', vault_ids: ['v', 3], diag: 'no' }, null] });
    expect(r.status).toBe('idle');
    expect(r.done).toBe(0);
    expect(r.items).toHaveLength(1);
    expect(r.items[0]).toMatchObject({ id: 'a', state: 'saved', vault_ids: ['v'], diag: null, free_checking: false });
    expect(readRecord(undefined)).toEqual(INITIAL_RECORD);
  });
});

describe('pills', () => {
  it.each([
    [{ state: 'saved', source: 'free' }, 'running', 'ok', 'Free copy found'],
    [{ state: 'saved', source: 'browser' }, 'running', 'ok', 'Saved'],
    [{ state: 'no_pdf' }, 'finished', 'neu', 'No PDF found'],
    [{ state: 'no_access' }, 'finished', 'warn', 'Needs your access'],
    [{ state: 'challenge' }, 'running', 'bad', 'Publisher check — open it yourself'],
    [{ state: 'limit' }, 'running', 'neu', 'Daily limit'],
    [{ state: 'error' }, 'running', 'bad', 'Could not open'],
    [{ state: 'active' }, 'running', 'info', 'Getting…'],
    [{ state: 'queued', free_checking: true }, 'stopped', 'neu', 'Not run'],
    [{ state: 'queued', free_checking: true }, 'running', 'info', 'Getting…'],
    [{ state: 'queued', resting: true }, 'paused', 'warn', 'Waiting for publisher'],
    [{ state: 'queued' }, 'running', 'neu', 'Waiting'],
  ] as const)('%j in a %s run', (over, run, tone, text) => {
    expect(itemPill(runItem(over), run as RunStatus)).toEqual({ tone, text });
  });
  it('no pill for a queued paper of an idle run', () => {
    expect(itemPill(runItem(), 'idle')).toBeNull();
  });
});

describe('explanations', () => {
  it.each([
    [{ state: 'saved' }, ''],
    [{ state: 'challenge', reason: 'blocked' }, 'The publisher sent a warning, so we stopped asking it.'],
    [{ state: 'challenge' }, 'The publisher asked for a human check. Open it and finish the check.'],
    [{ state: 'limit' }, 'Daily limit for this publisher reached.'],
    [{ state: 'limit', message: 'Over 100 today.' }, 'Over 100 today.'],
    [{ state: 'error', reason: 'load_failed' }, 'The page would not load. Try opening it yourself.'],
    [{ state: 'error', reason: 'off_allowlist', message: 'm' }, 'Stopped for safety: the link led away from the publisher. Open it yourself if you trust it.'],
    [{ state: 'error', message: '<b>raw</b>' }, '<b>raw</b>'],
    [{ state: 'error' }, 'We could not open this paper.'],
    [{ state: 'no_pdf', free_try: 'http_404', oa_status: 'green' }, 'A free copy is listed, but it would not download (error 404). Open it yourself.'],
    [{ state: 'no_pdf', free_try: 'too_large', oa_status: 'closed' }, "Not free anywhere (closed access). We found no PDF on the publisher's page."],
    [{ state: 'no_access', oa_status: 'bronze' }, "Free to read on the publisher's site, but no PDF came through. Open it and save it with the Folvendrix button."],
    [{ state: 'no_access', oa_status: 'gold', reason: 'purchase' }, 'Listed as free, but the publisher still asked for access. Open it yourself.'],
    [{ state: 'no_pdf', reason: 'status_403' }, 'The publisher asked to buy it or sign in. Open it yourself.'],
    [{ state: 'no_pdf', reason: 'pdf_refused_html' }, 'The publisher refused the PDF download. Open it yourself.'],
    [{ state: 'no_pdf', reason: 'saved_without_pdf' }, 'We saved the record, but the publisher gave no PDF. Open it yourself.'],
    [{ state: 'no_access', reason: 'no_translator' }, "We found no PDF on the publisher's page. Open it yourself."],
    [{ state: 'no_access', free_try: 'weird' }, 'The publisher asked to buy it or sign in. Open it yourself.'],
    [{ state: 'no_pdf', free_try: 'unreachable' }, 'A free copy is listed, but it would not download (could not connect). Open it yourself.'],
  ])('%j', (over, line) => {
    expect(explanation(runItem(over))).toBe(line);
  });

  it('details list the diagnosis, without the scheme of the final page', () => {
    expect(detailLines(runItem({ reason: 'purchase', domain: 'pub.example', diag: { final_url: 'https://pub.example/paywall', fallback_result: 'no_link' } }))).toEqual([
      { label: 'Reason', value: 'purchase' },
      { label: 'Publisher', value: 'pub.example' },
      { label: 'Final page', value: 'pub.example/paywall' },
      { label: 'Translator', value: 'none' },
      { label: 'PDF link step', value: 'no_link' },
    ]);
    expect(detailLines(runItem({ diag: { final_url: 42, translator: 'Pub' } }))).toEqual([{ label: 'Translator', value: 'Pub' }]);
  });
});

describe('control bar', () => {
  it.each([
    [0, 20, 'Choose the papers to get'],
    [3, 120, '3 papers · about 6 min at this pace'],
    [1, 10, '1 paper · about a minute at this pace'],
    [1, 5, '1 paper · about a minute at this pace'],
    [6, 20, '6 papers · about 2 min at this pace'],
    [180, 20, '180 papers · about 1 h at this pace'],
    [200, 20, '200 papers · about 1 h 7 min at this pace'],
  ])('%i papers at %i s', (n, delay, text) => {
    expect(estimate(n, delay)).toBe(text);
  });

  it('shows the position and the active paper while running, the summary after', () => {
    const items = [runItem({ id: 'a', state: 'saved' }), runItem({ id: 'b', state: 'active', title: 'Bee' }), runItem({ id: 'c' })];
    expect(mainLine(record({ done: 1, total: 3, items }), items, 3, 20)).toBe('2 of 3 · Getting: Bee');
    expect(mainLine(record({ done: 3, total: 3, items: [] }), [], 3, 20)).toBe('3 of 3');
    const over = [
      runItem({ state: 'saved' }),
      runItem({ state: 'saved' }),
      runItem({ state: 'no_pdf' }),
      runItem({ state: 'challenge' }),
      runItem({ state: 'limit' }),
      runItem({ state: 'no_access' }),
      runItem({ state: 'error' }),
    ];
    expect(mainLine(record({ status: 'finished', items: over }), over, 0, 20)).toBe(
      'Done · 2 saved · 1 not found · 1 over the daily limit · 1 need your access · 1 publisher check · 1 not opened',
    );
    expect(mainLine(record({ status: 'stopped' }), [runItem()], 0, 20)).toBe('Stopped');
    expect(mainLine(record({ status: 'stopped' }), [], 2, 60)).toBe('2 papers · about 2 min at this pace');
    expect(progressPercent(record({ done: 5, total: 3 }))).toBe(100);
    expect(progressPercent(record({ done: 1, total: 3 }))).toBe(33);
    expect(progressPercent(record())).toBe(0);
  });
});

describe('progress strip', () => {
  const clock = new Date(2026, 0, 1, 9, 58, 45).getTime();
  it.each([
    [{ status: 'idle' }, { kind: 'idle', text: '' }],
    [
      { status: 'finished', items: [runItem()] },
      { kind: 'done', text: '' },
    ],
    [{ items: [runItem({ state: 'saved' })] }, { kind: 'done', text: '' }],
    [
      { status: 'paused', items: [runItem()] },
      { kind: 'paused', text: 'Paused' },
    ],
    [{ items: [runItem({ state: 'active' }), runItem({ free_checking: true })] }, { kind: 'working', text: 'Opening in your browser' }],
    [{ items: [runItem({ free_checking: true }), runItem({ free_checking: true })] }, { kind: 'free', text: 'Waiting for free copies' }],
    [{ items: [runItem()] }, { kind: 'extension', text: 'Waiting for your browser' }],
    [
      {
        browser_seen: true,
        items: [runItem({ resting: true }), runItem({ free_checking: true })],
        paused_domains: [
          { domain: 'slow.example', resume_in_seconds: 600 },
          { domain: 'first.example', resume_in_seconds: 30 },
        ],
      },
      { kind: 'resting', text: 'Waiting for first.example — back at 09:59' },
    ],
    [
      { browser_seen: true, pace_seconds: 12, items: [runItem()] },
      { kind: 'pace', text: 'Next paper in 12 s' },
    ],
    [
      { browser_seen: true, pace_seconds: 0, items: [runItem()] },
      { kind: 'working', text: 'Opening in your browser' },
    ],
  ] as const)('%j', (over, step) => {
    expect(browserStep(record(over as Partial<RunRecord>), clock)).toEqual(step);
  });

  it('all papers waiting for free copies: downloading directly, browser waiting', () => {
    const r = record({ free_total: 2, free_pending: 2, items: [runItem({ free_checking: true }), runItem({ free_checking: true })] });
    expect(stripSteps(r, browserStep(r, clock))).toEqual([
      { title: 'Free copies', line: 'Free copies — downloading directly · 0 of 2', phase: 'work' },
      { title: 'Your access', line: 'Your access — Waiting for free copies · 0 of 2', phase: 'wait' },
      { title: 'Left for you', line: 'Left for you — 0 · open them yourself', phase: 'idle' },
    ]);
  });

  it('a finished run counts found copies and what is left', () => {
    const items = [runItem({ state: 'saved', source: 'free' }), runItem({ state: 'no_pdf' }), runItem({ state: 'saved', source: 'browser' })];
    const r = record({ status: 'finished', free_total: 3, free_pending: 0, free_found: 1, items });
    expect(stripSteps(r, browserStep(r, clock)).map((s) => [s.line, s.phase])).toEqual([
      ['Free copies — no browser needed · 1 found', 'done'],
      ['Your access — opens in your browser · 2 of 2', 'done'],
      ['Left for you — 1 · open them yourself', 'done'],
    ]);
  });
});

describe('action errors', () => {
  it.each([
    ['Getting papers is already running. Stop it first.', 'Getting papers is already running. Stop it first.'],
    ['x'.repeat(199), 'x'.repeat(199)],
    ['x'.repeat(200), 'That did not work. Try again.'],
    [new Error('boom'), 'That did not work. Try again.'],
  ])('%j', (error, shown) => {
    expect(actionError(error)).toBe(shown);
  });
});
