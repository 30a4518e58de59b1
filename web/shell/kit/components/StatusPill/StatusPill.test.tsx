import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { StatusPill } from './StatusPill';

describe('StatusPill', () => {
  it('carries its tone, extra class and attributes, with a hidden dot only when asked', () => {
    render(
      <>
        <StatusPill tone="warn" dot className="row-state" data-testid="a" title="Resting">
          Resting
        </StatusPill>
        <StatusPill tone="ok" data-testid="b">
          Saved
        </StatusPill>
      </>,
    );
    const a = screen.getByTestId('a');
    expect(a.className).toBe('status-pill status-pill--warn row-state');
    expect(a).toHaveAttribute('title', 'Resting');
    const dot = a.querySelector('.status-pill__dot');
    expect(dot).toHaveAttribute('aria-hidden', 'true');
    expect(a.firstChild).toBe(dot);
    expect(screen.getByTestId('b').querySelector('.status-pill__dot')).toBeNull();
  });
});
