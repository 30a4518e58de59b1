// How a case of a drug-safety check reads in the queues and the case view: who the patient is,
// who decided, its deadlines, and the reviewer's saves in the order they were made.
import type { StatusTone } from '../../../shell/kit/components/StatusPill';
import { DEFAULT_SCHOLARLY_HOSTS, type ScholarlyHostSettings } from '../../../shell/kit/settings/read-settings';
import { doiUrl, identifierUrl } from '../../../workspace';
import { formatDate, formatDay } from '../monitor-wording';
import { ROUTES, type Answer, type QueueKey, type ReviewStatus } from '../pv-model';

export interface CaseReview {
  status: ReviewStatus | string;
  note?: string | null;
  by_name?: string | null;
  at?: string | null;
}

export interface CaseDeadline {
  route: string;
  label?: string | null;
  due_date?: string | null;
  certain?: boolean | null;
  basis?: string | null;
}

export interface CaseRow {
  id: string;
  patient_key: string;
  label?: string | null;
  age?: string | null;
  sex?: string | null;
  country?: string | null;
  queue?: QueueKey | null;
  review?: CaseReview | null;
  effective_status?: string | null;
  decided_by?: 'system' | 'reviewer' | null;
  deadlines?: CaseDeadline[] | null;
  periodic?: boolean | null;
  events?: Array<{ term?: string | null; serious?: string | null }> | null;
  source?: { title?: string | null; pmid?: string | null; doi?: string | null; retracted?: boolean | null } | null;
  article_title?: string | null;
  tags?: Array<{ check_id?: string | null; name?: string | null; action?: string | null }> | null;
  of_interest?: Answer | null;
}

/**
 * A case record as the page keeps it: the service's ids (text or numbers) as text, so the URL's
 * `patient` and the rows compare equal; a record without an id is dropped.
 */
export function caseFromService<T extends { id?: unknown; article_id?: unknown }>(
  raw: T | null | undefined,
): (Omit<T, 'id' | 'article_id'> & { id: string; article_id?: string | null }) | null {
  if (!raw || typeof raw !== 'object') return null;
  const id = idText(raw.id);
  if (id === null) return null;
  return { ...raw, id, article_id: idText(raw.article_id) };
}

const idText = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : null);

export const BLANK_REVIEW: Readonly<CaseReview> = Object.freeze({ status: 'todo', note: null, by_name: null, at: null });

export interface Effective {
  status: string;
  decidedBy: 'system' | 'reviewer' | null;
}

/** A reviewer's choice wins; a case left to do takes the system's mark of its queue. */
export function effectiveStatus(queue: QueueKey, review: Pick<CaseReview, 'status'> | null | undefined): Effective {
  const status = review?.status ?? 'todo';
  if (status !== 'todo') return { status, decidedBy: 'reviewer' };
  if (queue === 'to_report') return { status: 'report', decidedBy: 'system' };
  if (queue === 'not_reportable') return { status: 'not_case', decidedBy: 'system' };
  return { status: 'todo', decidedBy: null };
}

const AGE_UNIT = /\s*(?:years?|yrs?)\.?$/i;

export function ageSexText(age: string | null | undefined, sex: string | null | undefined): string {
  let ageText = age?.trim() ?? '';
  if (AGE_UNIT.test(ageText)) ageText = `${ageText.replace(AGE_UNIT, '')} y`;
  else if (/^\d+(?:\.\d+)?$/.test(ageText)) ageText = `${ageText} y`;
  return [ageText, sex?.trim().toLowerCase() ?? ''].filter((part) => part !== '').join(' · ');
}

export function sourceLink(
  source: { pmid?: string | null; doi?: string | null } | null | undefined,
  hosts: Pick<ScholarlyHostSettings, 'pubmedHost' | 'doiResolverHost'> = DEFAULT_SCHOLARLY_HOSTS,
): { text: string; href: string } | null {
  const pmid = source?.pmid?.trim();
  if (pmid) return { text: `PMID ${pmid}`, href: identifierUrl({ type: 'pmid', value: pmid }, hosts) };
  const doi = source?.doi?.trim();
  if (doi) return { text: `DOI ${doi}`, href: doiUrl(doi, hosts) };
  return null;
}

export interface DeadlineBadge {
  text: string;
  tone: StatusTone;
  hint: string;
  overdue: boolean;
}

/** `today` is the local date as YYYY-MM-DD. */
export function deadlineBadges(row: Pick<CaseRow, 'deadlines' | 'periodic' | 'review'>, today: string): DeadlineBadge[] {
  const reviewStatus = row.review?.status ?? 'todo';
  const deadlines = row.deadlines ?? [];
  if (deadlines.length === 0) {
    return row.periodic ? [{ text: 'Periodic', tone: 'neu', hint: 'Include it in the periodic report.', overdue: false }] : [];
  }
  return deadlines.map((deadline) => {
    const due = deadline.due_date ?? '';
    const overdue = reviewStatus === 'todo' && due !== '' && due.slice(0, 10) < today;
    const route = ROUTES.find((r) => r.key === deadline.route);
    const certain = deadline.certain === true;
    const text = `${route?.label ?? deadline.label ?? deadline.route}${certain ? '' : '?'} · ${formatDay(due, Date.parse(`${today}T12:00:00Z`))}`;
    const long = formatDate(due);
    const ending = overdue ? 'This deadline has passed.' : certain ? `Due ${long}.` : `Due ${long} if confirmed.`;
    const hint = `${route?.definition ?? deadline.basis ?? ''} ${ending}`.trim();
    return { text, tone: overdue || certain ? 'bad' : 'warn', hint, overdue };
  });
}

/** Over the events' answers: any yes, else any review, else any unknown or missing, else no. */
export function drugSuspected(events: ReadonlyArray<{ suspected?: string | null }> | null | undefined): Answer {
  const answers = (events ?? []).map((event) => event.suspected ?? 'unknown');
  if (answers.length === 0) return 'unknown';
  if (answers.includes('yes')) return 'yes';
  if (answers.includes('review')) return 'review';
  if (answers.some((answer) => answer !== 'no')) return 'unknown';
  return 'no';
}

export interface Obligation {
  label: string;
  kind?: string | null;
  due_date?: string | null;
  certain?: boolean | null;
  basis?: string | null;
  status?: string | null;
  source?: string | null;
  as_of?: string | null;
}

export function obligationDueLine(obligation: Obligation): string {
  if (obligation.due_date) return `${obligation.certain ? 'Due' : 'Due if confirmed'} ${formatDate(obligation.due_date)}`;
  return obligation.kind === 'periodic' ? 'In the periodic report' : 'No date set';
}

export function obligationCheck(obligation: Obligation): { pill: string; hint: string } | null {
  const pill = obligation.status === 'partial' ? 'Partly verified' : obligation.status === 'unverified' ? 'Not verified' : null;
  if (!pill) return null;
  const parts = [obligation.source ? `Source: ${obligation.source}.` : '', obligation.as_of ? `Rule checked as of ${obligation.as_of}.` : ''].filter(Boolean);
  return { pill, hint: parts.length > 0 ? parts.join(' ') : 'Check this rule with your regulatory team.' };
}

export function decisionReason(queue: QueueKey, reasonLabel: string | null | undefined): string {
  if (queue === 'to_report') return 'Valid case: patient, reporter, drug and event found; drug suspected.';
  if (reasonLabel?.trim()) return reasonLabel.trim();
  return queue === 'needs_review' ? 'At least one point is uncertain.' : 'A minimum criterion is not met.';
}

/** A second click on the chosen decision clears it. */
export const nextDecision = (current: string, clicked: ReviewStatus): ReviewStatus => (current === clicked ? 'todo' : clicked);

/**
 * Runs saves one after another in the order they were asked for, whatever each one's speed; a
 * failed save does not stop the ones after it.
 */
export class SaveChain {
  private last: Promise<unknown> = Promise.resolve();

  run<T>(save: () => Promise<T>): Promise<T> {
    const next = this.last.then(save, save);
    this.last = next.catch(() => undefined);
    return next;
  }
}

const TEXT_TARGET = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

/** The queue keys J, K and Escape, or null when the key belongs to a field or a shortcut. */
export function caseKey(event: Pick<KeyboardEvent, 'key' | 'metaKey' | 'ctrlKey' | 'altKey'> & { target: EventTarget | null }): 'back' | 'next' | 'previous' | null {
  if (event.metaKey || event.ctrlKey || event.altKey) return null;
  const target = event.target as HTMLElement | null;
  if (target && (TEXT_TARGET.has(target.tagName) || target.isContentEditable)) return null;
  if (event.key === 'Escape') return 'back';
  if (event.key === 'j' || event.key === 'J') return 'next';
  if (event.key === 'k' || event.key === 'K') return 'previous';
  return null;
}
