import { afterEach, describe, expect, it, vi } from 'vitest';

import { LONGEST_REST_MS, listingRest, RESTLESS_REFERENCES, serialLoads, type LoadRequest, type SerialLoadsOptions } from './serial-loads';

// A load that ends only when the test says so, recording what each load was asked to show.
function gatedLoads(options?: SerialLoadsOptions) {
  const started: boolean[] = [];
  const finish: Array<(fail?: boolean) => void> = [];
  let running = 0;
  let most = 0;
  const loads = serialLoads(
    (showErrors) =>
      new Promise<void>((resolve, reject) => {
        started.push(showErrors);
        running += 1;
        most = Math.max(most, running);
        finish.push((fail = false) => {
          running -= 1;
          if (fail) reject(new Error('listing failed'));
          else resolve();
        });
      }),
    options,
  );
  const flush = async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  };
  return { loads, started, finish, flush, most: () => most };
}

const tick: LoadRequest = { skippable: true, showErrors: false };
const event: LoadRequest = { skippable: false, showErrors: false };
const change: LoadRequest = { skippable: false, showErrors: true };

describe('library loads one at a time', () => {
  it.each([
    { asked: 'timer ticks only', meanwhile: [tick, tick, tick], followUp: [] },
    { asked: 'events', meanwhile: [event, tick, event, event], followUp: [false] },
    { asked: 'an event and a change', meanwhile: [event, change, tick], followUp: [true] },
    { asked: 'a change, then events', meanwhile: [change, event, event], followUp: [true] },
  ])('$asked while a load is on its way', async ({ meanwhile, followUp }) => {
    const { loads, started, finish, flush, most } = gatedLoads();
    const first = loads.request(change);
    const answered = meanwhile.map((request) => loads.request(request));
    await flush();
    expect(started).toEqual([true]);

    finish[0]!();
    await flush();
    expect(started).toEqual([true, ...followUp]);
    if (followUp.length > 0) finish[1]!();
    await Promise.all([first, ...answered]);
    expect(most()).toBe(1);

    // Nothing on its way: the next request starts at once, a tick too.
    void loads.request(tick);
    await flush();
    expect(started).toHaveLength(2 + followUp.length);
  });

  it('a follow-up resolves its requests only once it ended, and a failed load does not stop the next', async () => {
    const { loads, started, finish, flush } = gatedLoads();
    void loads.request(event);
    const after = loads.request(change);
    let done = false;
    void after.then(() => (done = true));

    finish[0]!(true);
    await flush();
    expect(started).toEqual([false, true]);
    expect(done).toBe(false);

    finish[1]!();
    await flush();
    expect(done).toBe(true);
  });

  it('a tick while a load is on its way resolves with that load', async () => {
    const { loads, finish, flush } = gatedLoads();
    void loads.request(change);
    let done = false;
    void loads.request(tick).then(() => (done = true));
    await flush();
    expect(done).toBe(false);
    finish[0]!();
    await flush();
    expect(done).toBe(true);
  });
});

describe('quiet loads rest after a long load', () => {
  const asLongAsItTook = { restAfter: (took: number) => listingRest(took, 90_000) };
  afterEach(() => {
    vi.useRealTimers();
  });
  const fakeClock = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });

  it.each([
    { asked: 'an event while the load is on its way', during: true, request: event, startsAfter: 3_000 },
    { asked: 'an event just after the load', during: false, request: event, startsAfter: 3_000 },
    { asked: "the user's change while the load is on its way", during: true, request: change, startsAfter: 0 },
    { asked: "the user's change just after the load", during: false, request: change, startsAfter: 0 },
  ])('$asked: the next load starts $startsAfter ms after a 3 s load', async ({ during, request, startsAfter }) => {
    fakeClock();
    const { loads, started, finish, flush } = gatedLoads(asLongAsItTook);
    void loads.request(change);
    await vi.advanceTimersByTimeAsync(3_000);
    let answered = false;
    if (during) void loads.request(request).then(() => (answered = true));
    finish[0]!();
    await flush();
    if (!during) void loads.request(request).then(() => (answered = true));
    await flush();

    if (startsAfter > 0) {
      await vi.advanceTimersByTimeAsync(startsAfter - 1);
      expect(started).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
    }
    expect(started).toEqual([true, request.showErrors]);
    expect(answered).toBe(false);
    finish[1]!();
    await flush();
    expect(answered).toBe(true);
  });

  it("ticks in the rest are dropped; the user's change ends the rest and answers the waiting event", async () => {
    fakeClock();
    const { loads, started, finish, flush } = gatedLoads(asLongAsItTook);
    void loads.request(event);
    await vi.advanceTimersByTimeAsync(2_000);
    finish[0]!();
    await flush();

    let tickDone = false;
    void loads.request(tick).then(() => (tickDone = true));
    await flush();
    expect(tickDone).toBe(true);
    expect(started).toHaveLength(1);

    let eventDone = false;
    void loads.request(event).then(() => (eventDone = true));
    await vi.advanceTimersByTimeAsync(1_000);
    void loads.request(change);
    await flush();
    expect(started).toEqual([false, true]);
    finish[1]!();
    await flush();
    expect(eventDone).toBe(true);

    // The waiting event's timer was let go with it: nothing more starts.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(started).toHaveLength(2);
    // Past the rest a tick starts a load again.
    void loads.request(tick);
    await flush();
    expect(started).toHaveLength(3);
  });

  // Every save asks again: the large library lists at most about half the time and still
  // brings each change in within a load, a rest and the next load; the small one, however slow
  // its load, loads for each as before.
  it.each([
    { library: 'large', references: 90_000, loadMs: 5_000, fewest: 6, most: 7, listingShareAtMost: 0.55, waitAtMost: 15_100 },
    { library: 'small', references: RESTLESS_REFERENCES - 1, loadMs: 50, fewest: 600, most: 600, listingShareAtMost: 1, waitAtMost: 100 },
    { library: 'small, slow', references: 100, loadMs: 2_000, fewest: 30, most: 31, listingShareAtMost: 1, waitAtMost: 4_000 },
    // The rest is bounded: a load of a minute leaves no longer wait than a minute, the rest and a minute.
    { library: 'huge', references: 1_000_000, loadMs: 60_000, fewest: 2, most: 2, listingShareAtMost: 1, waitAtMost: 120_000 + LONGEST_REST_MS },
  ])('a save every 100 ms for a minute, $library library', async ({ references, loadMs, fewest, most, listingShareAtMost, waitAtMost }) => {
    fakeClock();
    let listing = 0;
    let lastEnd = 0;
    const loads = serialLoads(
      async () => {
        await new Promise((r) => setTimeout(r, loadMs));
        listing += loadMs;
        lastEnd = performance.now();
      },
      { restAfter: (took) => listingRest(took, references) },
    );
    const began = performance.now();
    let longestWait = 0;
    for (let at = 0; at < 60_000; at += 100) {
      const asked = performance.now();
      void loads.request(event).then(() => (longestWait = Math.max(longestWait, performance.now() - asked)));
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(200_000);
    expect(listing / loadMs).toBeGreaterThanOrEqual(fewest);
    expect(listing / loadMs).toBeLessThanOrEqual(most);
    expect(listing / (lastEnd - began)).toBeLessThanOrEqual(listingShareAtMost);
    expect(longestWait).toBeLessThanOrEqual(waitAtMost);
  });
});
