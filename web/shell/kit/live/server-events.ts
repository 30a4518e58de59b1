// The service's live messages turned into in-page events and notices. Texts from the service
// (titles, reasons) go into notices as plain strings, which the toast host shows as text.
import { bus as defaultBus, type BusEventName, type EventDispatcher, type ToastType } from '../events/event-dispatcher';
import type { MessageHandler } from './ws-client';

export const DEACTIVATED_MESSAGE = 'An administrator has deactivated your account.';
export const SIGN_OUT_AFTER_DEACTIVATION_MS = 5_000;

export interface MessageSource {
  on(type: string, handler: MessageHandler): void;
  off(type: string, handler: MessageHandler): void;
}

export interface WireOptions {
  /** Signs the user out; called 5 s after the account was deactivated. */
  signOut: () => void;
  bus?: EventDispatcher;
  /** Grouping of the counts in the completion notice; the user's locale when absent. */
  locale?: string | string[];
  setTimeout?: (fn: () => void, ms: number) => unknown;
}

type Payload = Record<string, unknown>;

function asRecord(data: unknown): Payload {
  return typeof data === 'object' && data !== null && !Array.isArray(data) ? (data as Payload) : {};
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The message of a finished screening. */
export function screeningCompleteMessage(data: Payload, locale?: string | string[]): string {
  const title = text(data.review_title) ?? 'Your screening';
  const included = data.included_count;
  const total = data.total_papers;
  if (typeof included === 'number' && typeof total === 'number' && Number.isFinite(included) && Number.isFinite(total)) {
    const format = new Intl.NumberFormat(locale);
    return `${title} finished — ${format.format(included)} of ${format.format(total)} included.`;
  }
  return `${title} finished. Open it to see the results.`;
}

// Messages that say a piece of work changed state: [notice title, message when no reason, type].
const REASONED: Record<string, [string, string, ToastType]> = {
  extraction_form_ready: ['Extraction form ready', 'The extraction form is ready to review.', 'success'],
  extraction_form_failed: ['Extraction form failed', 'The extraction form could not be drafted.', 'error'],
  extraction_pilot_ready: ['Pilot ready', 'The extraction pilot finished.', 'success'],
  extraction_pilot_failed: ['Pilot failed', 'The extraction pilot failed.', 'error'],
  extraction_updated: ['Highlights recomputed', 'The highlights in this report were rebuilt.', 'success'],
};

const PASSED_ON = [
  'comment_posted',
  'notification_created',
  'org_changed',
  'invitations_changed',
  'onboarding_changed',
  'jobs_changed',
  'monitor_run_finished',
  'staff_changed',
] as const;

/**
 * Registers a handler on `source` for every server message type; returns a function that
 * removes them again.
 */
export function wireServerEvents(source: MessageSource, options: WireOptions): () => void {
  const events = options.bus ?? defaultBus();
  const later = options.setTimeout ?? ((fn: () => void, ms: number) => globalThis.setTimeout(fn, ms));
  // The bus's names are typed per payload; server data is checked only as far as it is read.
  const emit = (name: BusEventName, payload?: unknown) => (events.emit as (n: string, p?: unknown) => void)(name, payload);
  const notice = (title: string, message: string, type: ToastType) => events.emit('notification', { title, message, type });

  const table: Record<string, MessageHandler> = {
    progress: (data) => emit('job_progress', data),
    job_complete: (data) => {
      const record = asRecord(data);
      if (record.kind === 'extraction') notice('Data extraction complete', 'Open it to read the report.', 'success');
      else notice('Screening complete', screeningCompleteMessage(record, options.locale), 'success');
      emit('job_complete', data);
      emit('credits_changed');
    },
    job_failed: (data) => {
      notice('Screening failed', text(asRecord(data).reason) ?? 'The screening job failed.', 'error');
      emit('job_failed', data);
    },
    credits_changed: () => emit('credits_changed'),
    account_status_changed: (data) => {
      if (asRecord(data).is_active !== false) return;
      emit('account_deactivated', { message: DEACTIVATED_MESSAGE });
      later(() => options.signOut(), SIGN_OUT_AFTER_DEACTIVATION_MS);
    },
    membership_changed: (data) => {
      emit('membership_changed', data);
      const reason = asRecord(data).reason;
      if (reason === 'removed') notice('Removed from organization', "You're no longer a member of your organization.", 'warning');
      else if (reason === 'org_deleted') notice('Organization closed', 'Your organization was closed.', 'warning');
    },
  };
  for (const [type, [title, fallback, kind]] of Object.entries(REASONED)) {
    table[type] = (data) => {
      notice(title, text(asRecord(data).reason) ?? fallback, kind);
      emit(type as BusEventName, data);
    };
  }
  for (const type of PASSED_ON) table[type] = (data) => emit(type, data);

  for (const [type, handler] of Object.entries(table)) source.on(type, handler);
  return () => {
    for (const [type, handler] of Object.entries(table)) source.off(type, handler);
  };
}
