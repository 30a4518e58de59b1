// What the page shows about a run: its status record as the page reads it, the pills, the lines
// under each paper, the control bar and the progress strip.
import type { StatusTone } from '../../shell/kit/components/StatusPill';

export type RunStatus = 'idle' | 'running' | 'paused' | 'finished' | 'stopped';

export interface RunItem {
  id: string;
  title: string;
  state: string;
  source: string;
  reason: string;
  message: string;
  url: string;
  domain: string;
  free_checking: boolean;
  resting: boolean;
  free_try: string;
  oa_status: string;
  vault_ids: string[];
  diag: Record<string, unknown> | null;
}

export interface PausedDomain {
  domain: string;
  resume_in_seconds: number;
}

export interface RunRecord {
  status: RunStatus;
  pause_reason: string | null;
  message: string;
  done: number;
  total: number;
  delay_seconds: number;
  daily_cap: number;
  browser_seen: boolean;
  free_total: number;
  free_pending: number;
  free_found: number;
  pace_seconds: number | null;
  paused_domains: PausedDomain[];
  counts: Record<string, unknown>;
  items: RunItem[];
}

export const INITIAL_RECORD: RunRecord = Object.freeze({
  status: 'idle',
  pause_reason: null,
  message: '',
  done: 0,
  total: 0,
  delay_seconds: 20,
  daily_cap: 100,
  browser_seen: false,
  free_total: 0,
  free_pending: 0,
  free_found: 0,
  pace_seconds: null,
  paused_domains: [],
  counts: {},
  items: [],
}) as RunRecord;

const STATUSES: readonly RunStatus[] = ['idle', 'running', 'paused', 'finished', 'stopped'];
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** The native answer read defensively: unknown or missing fields take the initial values. */
export function readRecord(value: unknown): RunRecord {
  const r = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const items = Array.isArray(r.items) ? r.items : [];
  return {
    status: STATUSES.includes(r.status as RunStatus) ? (r.status as RunStatus) : 'idle',
    pause_reason: typeof r.pause_reason === 'string' ? r.pause_reason : null,
    message: text(r.message),
    done: num(r.done),
    total: num(r.total),
    delay_seconds: num(r.delay_seconds, 20),
    daily_cap: num(r.daily_cap, 100),
    browser_seen: r.browser_seen === true,
    free_total: num(r.free_total),
    free_pending: num(r.free_pending),
    free_found: num(r.free_found),
    pace_seconds: typeof r.pace_seconds === 'number' ? r.pace_seconds : null,
    paused_domains: (Array.isArray(r.paused_domains) ? r.paused_domains : [])
      .filter((d): d is Record<string, unknown> => !!d && typeof d === 'object')
      .map((d) => ({ domain: text(d.domain), resume_in_seconds: num(d.resume_in_seconds) })),
    counts: r.counts && typeof r.counts === 'object' ? (r.counts as Record<string, unknown>) : {},
    items: items
      .filter((i): i is Record<string, unknown> => !!i && typeof i === 'object')
      .map((i) => ({
        id: text(i.id),
        title: text(i.title),
        state: text(i.state),
        source: text(i.source),
        reason: text(i.reason),
        message: text(i.message),
        url: text(i.url),
        domain: text(i.domain),
        free_checking: i.free_checking === true,
        resting: i.resting === true,
        free_try: text(i.free_try),
        oa_status: text(i.oa_status),
        vault_ids: Array.isArray(i.vault_ids) ? i.vault_ids.filter((v): v is string => typeof v === 'string') : [],
        diag: i.diag && typeof i.diag === 'object' ? (i.diag as Record<string, unknown>) : null,
      })),
  };
}

export const isLive = (status: RunStatus) => status === 'running' || status === 'paused';
export const isOver = (status: RunStatus) => status === 'finished' || status === 'stopped';

export interface Pill {
  tone: StatusTone;
  text: string;
}

export function itemPill(item: RunItem, run: RunStatus): Pill | null {
  switch (item.state) {
    case 'saved':
      return { tone: 'ok', text: item.source === 'free' ? 'Free copy found' : 'Saved' };
    case 'no_pdf':
      return { tone: 'neu', text: 'No PDF found' };
    case 'no_access':
      return { tone: 'warn', text: 'Needs your access' };
    case 'challenge':
      return { tone: 'bad', text: 'Publisher check — open it yourself' };
    case 'limit':
      return { tone: 'neu', text: 'Daily limit' };
    case 'error':
      return { tone: 'bad', text: 'Could not open' };
    case 'active':
      return { tone: 'info', text: 'Getting…' };
    case 'queued':
      if (run === 'idle') return null;
      if (run === 'stopped') return { tone: 'neu', text: 'Not run' };
      if (item.free_checking) return { tone: 'info', text: 'Getting…' };
      if (item.resting) return { tone: 'warn', text: 'Waiting for publisher' };
      return { tone: 'neu', text: 'Waiting' };
    default:
      return null;
  }
}

export function freeTryText(freeTry: string): string {
  if (freeTry === 'not_pdf') return 'not a PDF';
  if (freeTry === 'too_large') return 'too large';
  const http = /^http_(.+)$/.exec(freeTry);
  if (http) return `error ${http[1]}`;
  if (freeTry === 'unreachable') return 'could not connect';
  return '';
}

const ACCESS_REASONS = new Set(['purchase', 'login_page', 'password_field', 'status_401', 'status_402', 'status_403']);
const SAFETY_REASONS = new Set(['bad_start_url', 'blocked_site', 'off_allowlist', 'link_off_domain']);
const LISTED_FREE = new Set(['gold', 'green', 'hybrid', 'diamond']);

/** The line under a paper of the run, or empty. */
export function explanation(item: RunItem): string {
  switch (item.state) {
    case 'challenge':
      return item.reason === 'blocked' ? 'The publisher sent a warning, so we stopped asking it.' : 'The publisher asked for a human check. Open it and finish the check.';
    case 'limit':
      return item.message || 'Daily limit for this publisher reached.';
    case 'error':
      if (item.reason === 'load_failed') return 'The page would not load. Try opening it yourself.';
      if (SAFETY_REASONS.has(item.reason)) {
        return 'Stopped for safety: the link led away from the publisher. Open it yourself if you trust it.';
      }
      return item.message || 'We could not open this paper.';
    case 'no_pdf':
    case 'no_access': {
      const tried = freeTryText(item.free_try);
      if (tried && item.oa_status !== 'closed') {
        return `A free copy is listed, but it would not download (${tried}). Open it yourself.`;
      }
      if (item.oa_status === 'bronze') {
        return "Free to read on the publisher's site, but no PDF came through. Open it and save it with the Folvendrix button.";
      }
      let cause: string;
      if (ACCESS_REASONS.has(item.reason)) cause = 'The publisher asked to buy it or sign in.';
      else if (item.reason.startsWith('pdf_refused_')) cause = 'The publisher refused the PDF download.';
      else if (item.reason === 'saved_without_pdf') cause = 'We saved the record, but the publisher gave no PDF.';
      else if (item.reason === 'no_translator') cause = "We found no PDF on the publisher's page.";
      else cause = item.state === 'no_access' ? 'The publisher asked to buy it or sign in.' : "We found no PDF on the publisher's page.";
      if (item.oa_status === 'closed') return `Not free anywhere (closed access). ${cause}`;
      if (LISTED_FREE.has(item.oa_status) && item.state === 'no_access') {
        return 'Listed as free, but the publisher still asked for access. Open it yourself.';
      }
      return `${cause} Open it yourself.`;
    }
    default:
      return '';
  }
}

export const DETAIL_STATES = new Set(['no_access', 'no_pdf', 'error', 'challenge']);
export const OPEN_STATES = new Set(['challenge', 'no_access', 'no_pdf']);

export interface DetailLine {
  label: string;
  value: string;
}

export function detailLines(item: RunItem): DetailLine[] {
  const lines: DetailLine[] = [];
  if (item.reason) lines.push({ label: 'Reason', value: item.reason });
  if (item.domain) lines.push({ label: 'Publisher', value: item.domain });
  const finalUrl = item.diag?.final_url;
  if (typeof finalUrl === 'string' && finalUrl) lines.push({ label: 'Final page', value: finalUrl.replace(/^https?:\/\//, '') });
  const translator = item.diag?.translator;
  lines.push({ label: 'Translator', value: typeof translator === 'string' && translator ? translator : 'none' });
  const fallback = item.diag?.fallback_result;
  if (typeof fallback === 'string' && fallback) lines.push({ label: 'PDF link step', value: fallback });
  return lines;
}

export function estimate(count: number, delaySeconds: number): string {
  if (count === 0) return 'Choose the papers to get';
  const minutes = Math.ceil((count * Math.max(delaySeconds, 10)) / 60);
  let time: string;
  if (minutes < 2) time = 'about a minute';
  else if (minutes < 60) time = `about ${minutes} min`;
  else {
    const h = Math.floor(minutes / 60);
    const r = minutes % 60;
    time = r === 0 ? `about ${h} h` : `about ${h} h ${r} min`;
  }
  return `${count.toLocaleString()} ${count === 1 ? 'paper' : 'papers'} · ${time} at this pace`;
}

export function runCounts(items: readonly RunItem[]): string {
  const count = (state: string) => items.filter((i) => i.state === state).length;
  const checks = count('challenge');
  const parts: Array<[number, string]> = [
    [count('saved'), `${count('saved')} saved`],
    [count('no_pdf'), `${count('no_pdf')} not found`],
    [count('limit'), `${count('limit')} over the daily limit`],
    [count('no_access'), `${count('no_access')} need your access`],
    [checks, checks === 1 ? '1 publisher check' : `${checks} publisher checks`],
    [count('error'), `${count('error')} not opened`],
  ];
  return parts
    .filter(([n]) => n > 0)
    .map(([, t]) => t)
    .join(' · ');
}

/** The main line of the control bar. */
export function mainLine(record: RunRecord, listed: readonly RunItem[], selectedCount: number, delaySeconds: number): string {
  if (isLive(record.status)) {
    const active = record.items.find((i) => i.state === 'active');
    const position = Math.min(record.done + (active ? 1 : 0), record.total);
    return `${position} of ${record.total}${active ? ` · Getting: ${active.title}` : ''}`;
  }
  if (isOver(record.status) && listed.length > 0) {
    const counts = runCounts(listed);
    return `${record.status === 'finished' ? 'Done' : 'Stopped'}${counts ? ` · ${counts}` : ''}`;
  }
  return estimate(selectedCount, delaySeconds);
}

export const progressPercent = (r: RunRecord) => (r.total === 0 ? 0 : Math.round((Math.min(r.done, r.total) / r.total) * 100));

export type BrowserKind = 'idle' | 'done' | 'paused' | 'working' | 'free' | 'extension' | 'resting' | 'pace';

export interface BrowserStep {
  kind: BrowserKind;
  text: string;
}

const clockTime = (at: number) => {
  const d = new Date(at);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

export function browserStep(r: RunRecord, clock: number): BrowserStep {
  if (r.status === 'idle') return { kind: 'idle', text: '' };
  const pending = r.items.filter((i) => i.state === 'queued' || i.state === 'active');
  if (isOver(r.status) || pending.length === 0) return { kind: 'done', text: '' };
  if (r.status === 'paused') return { kind: 'paused', text: 'Paused' };
  if (pending.some((i) => i.state === 'active')) return { kind: 'working', text: 'Opening in your browser' };
  if (pending.every((i) => i.free_checking)) return { kind: 'free', text: 'Waiting for free copies' };
  if (!r.browser_seen) return { kind: 'extension', text: 'Waiting for your browser' };
  const open = pending.filter((i) => !i.free_checking);
  if (open.every((i) => i.resting) && r.paused_domains.length > 0) {
    const first = r.paused_domains.reduce((a, b) => (b.resume_in_seconds < a.resume_in_seconds ? b : a));
    return { kind: 'resting', text: `Waiting for ${first.domain} — back at ${clockTime(clock + first.resume_in_seconds * 1000)}` };
  }
  if (r.pace_seconds !== null && r.pace_seconds > 0) return { kind: 'pace', text: `Next paper in ${r.pace_seconds} s` };
  return { kind: 'working', text: 'Opening in your browser' };
}

export type StepPhase = 'done' | 'work' | 'wait' | 'idle';

export interface StripStep {
  title: string;
  line: string;
  phase: StepPhase;
}

export function stripSteps(r: RunRecord, step: BrowserStep): StripStep[] {
  const over = isOver(r.status);
  const lookupOver = r.free_total > 0 && r.free_pending === 0;
  const freeCount = r.free_total === 0 ? '' : lookupOver ? `${r.free_found} found` : `${r.free_total - r.free_pending} of ${r.free_total}`;
  const freeHint = lookupOver ? 'no browser needed' : 'downloading directly';
  const freePhase: StepPhase = lookupOver || over ? 'done' : r.free_total > 0 ? 'work' : 'idle';

  const browserItems = r.items.filter((i) => i.source !== 'free');
  const handled = browserItems.filter((i) => !i.free_checking && i.state !== 'queued' && i.state !== 'active').length;
  const browserPhase: StepPhase = step.kind === 'done' ? 'done' : step.kind === 'idle' ? 'idle' : step.kind === 'working' ? 'work' : 'wait';

  const left = r.items.filter((i) => i.state === 'challenge' || i.state === 'no_access' || i.state === 'no_pdf').length;
  const leftPhase: StepPhase = over || step.kind === 'done' ? 'done' : 'idle';

  const join = (title: string, hint: string, count: string) => `${title} — ${hint}${count ? ` · ${count}` : ''}`;
  return [
    { title: 'Free copies', line: join('Free copies', freeHint, freeCount), phase: freePhase },
    {
      title: 'Your access',
      line: join('Your access', step.text || 'opens in your browser', `${handled} of ${browserItems.length}`),
      phase: browserPhase,
    },
    { title: 'Left for you', line: `Left for you — ${left} · open them yourself`, phase: leftPhase },
  ];
}

/** A native failure as the page shows it. */
export function actionError(error: unknown): string {
  return typeof error === 'string' && error.length < 200 ? error : 'That did not work. Try again.';
}
