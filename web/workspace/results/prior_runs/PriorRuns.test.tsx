import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeService } from '../../../tests/fake-service';
import { flush, renderSignedIn } from '../../../tests/render-signed-in';
import { buildPdfZip } from './pdf-zip';
import { NO_RECORDS_NOTE, ZIP_NOT_CREATED, type SavedRun } from './prior-runs-model';
import { PriorRuns } from './PriorRuns';

const run = (v: number, extra: Partial<SavedRun> = {}): SavedRun => ({
  run_version: v,
  total: 80,
  included_count: 10 + v,
  excluded_count: 70 - v,
  completed_at: `2026-12-0${v}T10:00:00Z`,
  inclusion_criteria: ['Adults'],
  exclusion_criteria: [],
  ...extra,
});

const current = { included_count: 20, excluded_count: 60, workload_reduction: 0.5 };
let service: ReturnType<typeof fakeService>;
beforeAll(() => {
  Element.prototype.scrollIntoView ??= vi.fn();
});
beforeEach(() => {
  service = fakeService({});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function records(total: number) {
  return ({ query }: { query: URLSearchParams }) => {
    const filtered = query.get('decision') === 'exclude' ? Math.floor(total * 0.8) : total;
    return { records: Array.from({ length: Math.min(25, filtered) }, (_, i) => ({ label: `Paper ${i}`, decision: 'include' })), total: filtered };
  };
}

describe('prior runs', () => {
  it('shows one saved run as a single folder, and three under a root, latest first', async () => {
    const one = renderSignedIn(<PriorRuns jobId="j" kind="abstract" current={current} history={[run(1)]} />, { provider: false });
    expect(screen.getByText('Previous run')).toBeInTheDocument();
    expect(screen.queryByText('Previous runs')).toBeNull();
    one.unmount();
    renderSignedIn(<PriorRuns jobId="j" kind="abstract" current={current} history={[run(1), run(3), run(2)]} pinnedRunVersion={2} />, { provider: false });
    expect(screen.getByText('3 saved runs')).toBeInTheDocument();
    fireEvent.click(screen.getByText('Previous runs'));
    await flush();
    const labels = [...document.querySelectorAll('.run-folder--run > summary .run-folder__label')].map((el) => el.textContent);
    expect(labels).toEqual(['Run 3', 'Run 2', 'Run 1']);
    const pinned = document.querySelectorAll('[data-pinned-badge]');
    expect(pinned).toHaveLength(1);
    expect(pinned[0]!.closest('.run-folder--run')!.querySelector('.run-folder__label')!.textContent).toBe('Run 2');
  });

  it('notes a run without stored decisions and keeps its exports disabled', async () => {
    service.answer('GET jobs/j/run_history/1/records', { records: [], total: 0 });
    renderSignedIn(<PriorRuns jobId="j" kind="abstract" current={current} history={[run(1)]} />, { provider: false });
    fireEvent.click(screen.getByText('Previous run'));
    await flush();
    expect(screen.getByText(NO_RECORDS_NOTE)).toBeInTheDocument();
    for (const name of ['Export included', 'Export excluded', 'Export all']) expect(screen.getByRole('button', { name })).toBeDisabled();
  });

  it('goes back to page 1 when the filter changes on page 3', async () => {
    service.answer('GET jobs/j/run_history/1/records', records(80));
    renderSignedIn(<PriorRuns jobId="j" kind="abstract" current={current} history={[run(1)]} />, { provider: false });
    fireEvent.click(screen.getByText('Previous run'));
    await flush();
    fireEvent.click(screen.getByRole('button', { name: '3' }));
    await flush();
    expect(service.calls('GET jobs/j/run_history/1/records').at(-1)!.query.get('offset')).toBe('50');
    fireEvent.click(within(screen.getByRole('radiogroup', { name: 'Which decisions' })).getByText(/^Excluded/));
    await flush();
    const last = service.calls('GET jobs/j/run_history/1/records').at(-1)!;
    expect([last.query.get('offset'), last.query.get('decision')]).toEqual(['0', 'exclude']);
    expect(screen.getByRole('button', { name: '1' })).toHaveAttribute('data-active', 'true');
  });
});

describe('PDF ZIP build', () => {
  it('gives up after 120 polls a second apart', async () => {
    vi.useFakeTimers();
    service.answer('POST jobs/j/full_text_exports', { artifact_id: 'z', status: 'queued' });
    service.answer('GET full_text_exports/z', { artifact_id: 'z', status: 'building' });
    const outcome = buildPdfZip('token', 'j', { decision: 'include' }, false).catch((e: Error) => e.message);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(119_000);
    });
    expect(service.calls('GET full_text_exports/z')).toHaveLength(119);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_000);
    });
    expect(await outcome).toBe(ZIP_NOT_CREATED);
    expect(service.calls('GET full_text_exports/z')).toHaveLength(120);
  });
});
