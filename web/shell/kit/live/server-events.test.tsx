import { MantineProvider } from '@mantine/core';
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { Toasts } from '../components/Toasts';
import { bus, EventDispatcher, type BusEventName, type ToastRequest } from '../events/event-dispatcher';
import { wireServerEvents, type MessageSource } from './server-events';
import type { MessageHandler } from './ws-client';

/** Stands in for the socket client: the test delivers server messages by type. */
function fakeSource() {
  const handlers = new Map<string, MessageHandler[]>();
  const source: MessageSource = {
    on: (type, handler) => handlers.set(type, [...(handlers.get(type) ?? []), handler]),
    off: (type, handler) =>
      handlers.set(
        type,
        (handlers.get(type) ?? []).filter((h) => h !== handler),
      ),
  };
  const deliver = (type: string, data?: unknown) => (handlers.get(type) ?? []).forEach((h) => h(data));
  return { source, deliver, count: () => [...handlers.values()].reduce((n, list) => n + list.length, 0) };
}

const EVENTS: BusEventName[] = [
  'notification',
  'job_progress',
  'job_complete',
  'job_failed',
  'credits_changed',
  'account_deactivated',
  'membership_changed',
  'extraction_form_ready',
  'extraction_form_failed',
  'extraction_pilot_ready',
  'extraction_pilot_failed',
  'extraction_updated',
  'comment_posted',
  'notification_created',
  'org_changed',
  'invitations_changed',
  'onboarding_changed',
  'jobs_changed',
  'monitor_run_finished',
  'staff_changed',
];

/** A fresh bus with every event it carries recorded in order as [name, payload]. */
function recordingBus() {
  const events = new EventDispatcher();
  const heard: Array<[string, unknown]> = [];
  for (const name of EVENTS) events.on(name, (payload: unknown) => heard.push([name, payload]));
  return { events, heard };
}

const note = (title: string, message: string, type: ToastRequest['type']) => ['notification', { title, message, type }];

describe('wireServerEvents', () => {
  // [server type, data, events in order]
  const cases: Array<[string, string, unknown, unknown[]]> = [
    [
      'job_complete with counts',
      'job_complete',
      { review_title: 'Statins', included_count: 1234, total_papers: 5000 },
      [
        note('Screening complete', 'Statins finished — 1,234 of 5,000 included.', 'success'),
        ['job_complete', { review_title: 'Statins', included_count: 1234, total_papers: 5000 }],
        ['credits_changed', undefined],
      ],
    ],
    [
      'job_complete without a title',
      'job_complete',
      { included_count: 3, total_papers: 9 },
      [
        note('Screening complete', 'Your screening finished — 3 of 9 included.', 'success'),
        ['job_complete', { included_count: 3, total_papers: 9 }],
        ['credits_changed', undefined],
      ],
    ],
    [
      'job_complete missing a count',
      'job_complete',
      { review_title: 'Statins', included_count: 3 },
      [
        note('Screening complete', 'Statins finished. Open it to see the results.', 'success'),
        ['job_complete', { review_title: 'Statins', included_count: 3 }],
        ['credits_changed', undefined],
      ],
    ],
    [
      'job_complete of an extraction',
      'job_complete',
      { kind: 'extraction', review_title: 'x' },
      [note('Data extraction complete', 'Open it to read the report.', 'success'), ['job_complete', { kind: 'extraction', review_title: 'x' }], ['credits_changed', undefined]],
    ],
    ['job_failed with a reason', 'job_failed', { reason: 'Out of credits' }, [note('Screening failed', 'Out of credits', 'error'), ['job_failed', { reason: 'Out of credits' }]]],
    ['job_failed without one', 'job_failed', {}, [note('Screening failed', 'The screening job failed.', 'error'), ['job_failed', {}]]],
    ['progress', 'progress', { done: 4 }, [['job_progress', { done: 4 }]]],
    ['credits_changed drops its data', 'credits_changed', { balance: 3 }, [['credits_changed', undefined]]],
    ['extraction_form_ready', 'extraction_form_ready', {}, [note('Extraction form ready', 'The extraction form is ready to review.', 'success'), ['extraction_form_ready', {}]]],
    [
      'extraction_form_failed with a reason',
      'extraction_form_failed',
      { reason: 'No PDFs' },
      [note('Extraction form failed', 'No PDFs', 'error'), ['extraction_form_failed', { reason: 'No PDFs' }]],
    ],
    ['extraction_pilot_ready', 'extraction_pilot_ready', null, [note('Pilot ready', 'The extraction pilot finished.', 'success'), ['extraction_pilot_ready', null]]],
    ['extraction_pilot_failed', 'extraction_pilot_failed', {}, [note('Pilot failed', 'The extraction pilot failed.', 'error'), ['extraction_pilot_failed', {}]]],
    ['extraction_updated', 'extraction_updated', {}, [note('Highlights recomputed', 'The highlights in this report were rebuilt.', 'success'), ['extraction_updated', {}]]],
    [
      'membership_changed, removed',
      'membership_changed',
      { reason: 'removed' },
      [['membership_changed', { reason: 'removed' }], note('Removed from organization', "You're no longer a member of your organization.", 'warning')],
    ],
    [
      'membership_changed, organisation closed',
      'membership_changed',
      { reason: 'org_deleted' },
      [['membership_changed', { reason: 'org_deleted' }], note('Organization closed', 'Your organization was closed.', 'warning')],
    ],
    ['membership_changed, another reason', 'membership_changed', { reason: 'role' }, [['membership_changed', { reason: 'role' }]]],
    ['account_status_changed true', 'account_status_changed', { is_active: true }, []],
    ['account_status_changed without the field', 'account_status_changed', {}, []],
    ['an unknown type', 'surprise', { a: 1 }, []],
    ...['comment_posted', 'notification_created', 'org_changed', 'invitations_changed', 'onboarding_changed', 'jobs_changed', 'monitor_run_finished', 'staff_changed'].map(
      (type) => [type, type, { id: 7 }, [[type, { id: 7 }]]] as [string, string, unknown, unknown[]],
    ),
  ];

  it.each(cases)('%s', (_name, type, data, expected) => {
    const { events, heard } = recordingBus();
    const { source, deliver } = fakeSource();
    wireServerEvents(source, { signOut: () => {}, bus: events, locale: 'en-US' });

    deliver(type, data);

    expect(heard).toEqual(expected);
  });

  it('a deactivated account raises its event at once and signs out 5,000 ms later', () => {
    vi.useFakeTimers();
    try {
      const { events, heard } = recordingBus();
      const { source, deliver } = fakeSource();
      const signOut = vi.fn();
      wireServerEvents(source, { signOut, bus: events });

      deliver('account_status_changed', { is_active: false });

      expect(heard).toEqual([['account_deactivated', { message: 'An administrator has deactivated your account.' }]]);
      vi.advanceTimersByTime(4_999);
      expect(signOut).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(signOut).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('the returned function removes every handler it added', () => {
    const { source, count } = fakeSource();
    const unwire = wireServerEvents(source, { signOut: () => {}, bus: new EventDispatcher() });
    expect(count()).toBeGreaterThan(0);
    unwire();
    expect(count()).toBe(0);
  });
});

describe('service texts in notices', () => {
  beforeEach(() => {
    render(
      <MantineProvider>
        <Toasts />
      </MantineProvider>,
    );
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    [
      'a review title',
      'job_complete',
      { review_title: '<img src=x onerror="window.__hit=1">Trial', included_count: 1, total_papers: 2 },
      '<img src=x onerror="window.__hit=1">Trial finished — 1 of 2 included.',
    ],
    ['a failure reason', 'job_failed', { reason: '<b>bold</b> & <script>x()</script>' }, '<b>bold</b> & <script>x()</script>'],
  ])('%s is shown as text, never as markup', (_name, type, data, shownText) => {
    const { source, deliver } = fakeSource();
    const unwire = wireServerEvents(source, { signOut: () => {}, bus: bus(), locale: 'en-US' });
    act(() => deliver(type, data));
    unwire();

    const host = document.querySelector('[data-toasts]')!;
    expect(host.querySelector('img, b, script')).toBeNull();
    expect([...host.querySelectorAll('p')].map((p) => p.textContent)).toContain(shownText);
  });
});
