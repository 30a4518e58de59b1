// The page-wide event bus: the REST client, the live connection and pages tell each other
// what changed without passing callbacks down.

export type ToastType = 'success' | 'info' | 'warning' | 'error';

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface ToastRequest {
  message: string;
  title?: string;
  type?: ToastType;
  actions?: ToastAction[];
  durationMs?: number;
  /** A later request with the same key takes this toast's place (a progress notice by its outcome). */
  key?: string;
}

type Optional = Record<string, unknown> | undefined;

/** Every event of the bus with its payload. */
export interface BusEvents {
  notification: ToastRequest;
  session_expired: undefined;
  session_reauth_required: undefined;
  account_deactivated: { message: string };
  ws_reconnected: undefined;
  credits_changed: Optional;
  membership_changed: { reason: 'removed' | 'org_deleted' };
  org_changed: { reason: 'status' | 'billing' | 'logo' | 'branding' };
  invitations_changed: Optional;
  onboarding_changed: Optional;
  notification_created: Record<string, unknown>;
  notifications_changed: Optional;
  comment_posted: Record<string, unknown>;
  job_submitted: Record<string, unknown>;
  job_progress: Record<string, unknown>;
  job_complete: Record<string, unknown>;
  job_failed: Record<string, unknown>;
  jobs_changed: Optional;
  extraction_form_ready: Optional;
  extraction_form_failed: Optional;
  extraction_pilot_ready: Optional;
  extraction_pilot_failed: Optional;
  extraction_updated: Optional;
  monitor_run_finished: Record<string, unknown>;
  staff_changed: Optional;
}

export type BusEventName = keyof BusEvents;
export type BusListener<N extends BusEventName> = (payload: BusEvents[N]) => void;

export class EventDispatcher {
  private static instance: EventDispatcher | undefined;
  private readonly listeners = new Map<string, Array<(payload: never) => void>>();

  static getInstance(): EventDispatcher {
    EventDispatcher.instance ??= new EventDispatcher();
    return EventDispatcher.instance;
  }

  on<N extends BusEventName>(name: N, listener: BusListener<N>): void {
    const list = this.listeners.get(name) ?? [];
    list.push(listener as (payload: never) => void);
    this.listeners.set(name, list);
  }

  off<N extends BusEventName>(name: N, listener: BusListener<N>): void {
    const list = this.listeners.get(name);
    if (!list) return;
    this.listeners.set(
      name,
      list.filter((entry) => entry !== (listener as unknown)),
    );
  }

  emit<N extends BusEventName>(name: N, ...[payload]: undefined extends BusEvents[N] ? [payload?: BusEvents[N]] : [payload: BusEvents[N]]): void {
    // A copy: listeners added during this emit wait for the next one.
    const list = [...(this.listeners.get(name) ?? [])];
    for (const listener of list) (listener as BusListener<N>)(payload as BusEvents[N]);
  }
}

export const bus = (): EventDispatcher => EventDispatcher.getInstance();
