// Retraction notices as the banner and list show them: kinds, titles, dates, links and order.
import type { ScholarlyHostSettings } from '../../../shell/kit/settings/read-settings';
import type { RetractionItem } from '../../projects/job-calls';

export type NoticeKind = 'expression_of_concern' | 'withdrawal' | 'correction' | 'retraction';

export interface NoticeEntry {
  id: string;
  title: string;
  kind: string;
  noticeDate: string | null;
  noticeDoi: string | null;
  reason: string | null;
  source: string | null;
  detectedAt: string | null;
  identifier: { type: string; value: string } | null;
  guessed: boolean;
  extra?: string;
  onOpen?: () => void;
}

export function noticeFromItem(item: RetractionItem): NoticeEntry {
  const r = item.retraction ?? {};
  const own = r.identifier?.value ? { type: r.identifier.type ?? 'doi', value: r.identifier.value } : null;
  return {
    id: item.id,
    title: item.title ?? '',
    kind: r.kind ?? '',
    noticeDate: r.date ?? null,
    noticeDoi: r.notice_doi ?? null,
    reason: r.reason ?? null,
    source: r.source ?? null,
    detectedAt: r.detected_at ?? null,
    identifier: own ?? (item.doi ? { type: 'doi', value: item.doi } : null),
    guessed: r.identifier?.guessed === true,
  };
}

export function normaliseKind(kind: string | null | undefined): NoticeKind {
  const k = (kind ?? '').toLowerCase();
  if (k.includes('concern')) return 'expression_of_concern';
  if (k.includes('withdraw')) return 'withdrawal';
  if (k.includes('correct')) return 'correction';
  return 'retraction';
}

export const KIND_LABELS: Record<NoticeKind, string> = {
  expression_of_concern: 'Expression of concern',
  withdrawal: 'Withdrawn',
  correction: 'Correction',
  retraction: 'Retracted',
};

export const KIND_TONES: Record<NoticeKind, 'warn' | 'bad' | 'neu'> = {
  expression_of_concern: 'warn',
  withdrawal: 'bad',
  correction: 'neu',
  retraction: 'bad',
};

export function bannerTitle(kinds: readonly string[], noun = 'included paper'): string {
  const n = kinds.length;
  const r = kinds.filter((k) => {
    const kind = normaliseKind(k);
    return kind === 'retraction' || kind === 'withdrawal';
  }).length;
  const state = r === n ? 'retracted' : r === 0 ? 'flagged' : 'retracted or flagged';
  return `${n.toLocaleString('en-US')} ${noun}${n === 1 ? '' : 's'} ${n === 1 ? 'was' : 'were'} ${state}`;
}

const DATE_FORMAT = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric', timeZone: 'UTC' });

/** "Mar 5, 2024" in UTC; an unreadable value as it came; nothing for none. */
export function noticeDate(value: string | null | undefined): string {
  if (!value) return '';
  const time = Date.parse(value);
  return Number.isNaN(time) ? value : DATE_FORMAT.format(new Date(time));
}

export function sourcePhrase(source: string | null | undefined): string {
  const s = (source ?? '').trim();
  if (s === '') return '';
  return s.toLowerCase().includes('pubmed') ? 'Found by PubMed' : 'Found by Retraction Watch';
}

const KIND_WORDS = /^(retraction|retracted|withdrawal|withdrawn|correction|expression of concern)\.?$/i;

export function meaningfulReason(reason: string | null | undefined): string | null {
  const text = (reason ?? '').trim();
  return text === '' || KIND_WORDS.test(text) ? null : text;
}

const sortTime = (value: string | null): number => {
  const time = value ? Date.parse(value) : NaN;
  return Number.isNaN(time) ? -Infinity : time;
};

export function orderNotices(entries: readonly NoticeEntry[]): NoticeEntry[] {
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => sortTime(b.entry.noticeDate) - sortTime(a.entry.noticeDate) || sortTime(b.entry.detectedAt) - sortTime(a.entry.detectedAt) || a.index - b.index)
    .map((item) => item.entry);
}

/** A DOI keeps its "/"; everything else that could end or steer the address is encoded. */
export function encodeDoi(doi: string): string {
  return doi.split('/').map(encodeURIComponent).join('/');
}

export function doiUrl(doi: string, hosts: Pick<ScholarlyHostSettings, 'doiResolverHost'>): string {
  return `https://${hosts.doiResolverHost}/${encodeDoi(doi)}`;
}

export function identifierUrl(identifier: { type: string; value: string }, hosts: Pick<ScholarlyHostSettings, 'doiResolverHost' | 'pubmedHost'>): string {
  if (identifier.type === 'pmid') return `https://${hosts.pubmedHost}/${encodeURIComponent(identifier.value)}/`;
  return doiUrl(identifier.value, hosts);
}
