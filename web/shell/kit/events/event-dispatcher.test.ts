import { describe, expect, it, vi } from 'vitest';

import { EventDispatcher } from './event-dispatcher';

function fresh(): EventDispatcher {
  return new (EventDispatcher as unknown as new () => EventDispatcher)();
}

describe('event bus', () => {
  it('is one instance for the page', () => {
    expect(EventDispatcher.getInstance()).toBe(EventDispatcher.getInstance());
  });

  it('calls listeners synchronously in the order added, a function added twice twice', () => {
    const bus = fresh();
    const calls: string[] = [];
    const a = (p: { reason: string }) => calls.push(`a:${p.reason}`);
    bus.on('membership_changed', a);
    bus.on('membership_changed', (p) => calls.push(`b:${p.reason}`));
    bus.on('membership_changed', a);

    bus.emit('membership_changed', { reason: 'removed' });

    expect(calls).toEqual(['a:removed', 'b:removed', 'a:removed']);
  });

  it('off removes every occurrence and ignores a listener never added', () => {
    const bus = fresh();
    const a = vi.fn();
    const b = vi.fn();
    bus.on('credits_changed', a);
    bus.on('credits_changed', b);
    bus.on('credits_changed', a);

    bus.off('credits_changed', vi.fn());
    bus.emit('credits_changed');
    bus.off('credits_changed', a);
    bus.emit('credits_changed');

    expect(a).toHaveBeenCalledTimes(2);
    expect(b).toHaveBeenCalledTimes(2);
  });

  it('runs nested emits first and does not call a listener added during the same emit', () => {
    const bus = fresh();
    const order: string[] = [];
    const late = vi.fn();
    bus.on('jobs_changed', () => {
      order.push('outer-1');
      bus.on('jobs_changed', late);
      bus.emit('staff_changed');
    });
    bus.on('staff_changed', () => order.push('nested'));
    bus.on('jobs_changed', () => order.push('outer-2'));

    bus.emit('jobs_changed');

    expect(order).toEqual(['outer-1', 'nested', 'outer-2']);
    expect(late).not.toHaveBeenCalled();
  });

  it('an event without listeners does nothing', () => {
    expect(() => fresh().emit('ws_reconnected')).not.toThrow();
  });
});
