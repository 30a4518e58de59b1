import { describe, expect, it } from 'vitest';

import { cutText, toastPlacement } from './toast-placement';

const view = { width: 1280, height: 850 };
const size = { width: 352, height: 90 };

describe('toastPlacement', () => {
  it.each([
    ['no control', null, 'bottom-right'],
    ['a control far from the corner', { left: 100, top: 100, width: 80, height: 32 }, 'bottom-right'],
    ['a control in the bottom-right corner', { left: 1150, top: 780, width: 100, height: 36 }, 'top-right'],
    ['a control spanning the right edge top to bottom', { left: 1200, top: 0, width: 80, height: 850 }, 'bottom-left'],
    ['a control that fills the window', { left: 0, top: 0, width: 1280, height: 850 }, 'bottom-right'],
  ] as const)('%s', (_, trigger, placement) => {
    expect(toastPlacement(trigger, size, view)).toBe(placement);
  });
});

describe('cutText', () => {
  it('keeps a short text and cuts a long one with an ellipsis', () => {
    expect(cutText('Saved.', 10)).toBe('Saved.');
    const cut = cutText('x'.repeat(500_000), 300);
    expect(cut).toHaveLength(300);
    expect(cut.endsWith('…')).toBe(true);
  });
});
