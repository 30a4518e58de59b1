import { describe, expect, it } from 'vitest';

import { extensionPhase } from './extension-phase';

const now = 1_800_000_000;
const ready = (extra: object = {}) => ({ status: 'Ready', browsers: [], ...extra });

describe('browser extension phase', () => {
  it.each([
    ['no answer yet', null, 'loading'],
    ['starting, even with browsers', { status: 'Starting', browsers: [{ id: '1', name: 'Chrome', created: 1 }] }, 'loading'],
    ['another status text', { status: 'Port 23130 is in use.', browsers: [] }, 'unavailable'],
    ['a paired browser', ready({ browsers: [{ id: '1', name: 'Chrome', created: 1 }], last_seen: 0 }), 'connected'],
    ['seen exactly 14 days ago', ready({ last_seen: now - 1_209_600 }), 'installed'],
    ['seen one second earlier', ready({ last_seen: now - 1_209_601 }), 'not_installed'],
    ['never seen', ready({ last_seen: 0 }), 'not_installed'],
    ['no last_seen at all', ready(), 'not_installed'],
  ])('%s gives %s', (_name, status, phase) => {
    expect(extensionPhase(status, now)).toBe(phase);
  });
});
