import { describe, expect, it } from 'vitest';

import { serialLoads, type LoadRequest } from './serial-loads';

// A load that ends only when the test says so, recording what each load was asked to show.
function gatedLoads() {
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
