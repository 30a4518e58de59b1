import { fireEvent, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { renderSignedIn } from '../../tests/render-signed-in';
import { ResultsFold } from './ResultsFold';

const fold = () => screen.getByText(/^Labels/).closest('details')!;

describe('the results fold', () => {
  it('starts closed, opens on its line and shows the count in the locale digits', () => {
    renderSignedIn(
      <ResultsFold title="Labels" count={1200}>
        inside
      </ResultsFold>,
      { provider: false },
    );
    expect(screen.getByText('Labels (1,200)')).toBeInTheDocument();
    expect(fold()).not.toHaveAttribute('open');
    fireEvent.click(screen.getByText('Labels (1,200)'));
    expect(fold()).toHaveAttribute('open');
  });

  it('under its owner changes only through the owner, and reports every toggle', () => {
    const seen = vi.fn();
    function Owner() {
      const [open, setOpen] = useState(true);
      return (
        <ResultsFold title="Labels" open={open} onOpenChange={(next) => (seen(next), setOpen(next))}>
          inside
        </ResultsFold>
      );
    }
    renderSignedIn(<Owner />, { provider: false });
    expect(fold()).toHaveAttribute('open');
    fireEvent.click(screen.getByText('Labels'));
    expect(fold()).not.toHaveAttribute('open');
    fireEvent.click(screen.getByText('Labels'));
    expect(seen.mock.calls).toEqual([[false], [true]]);
  });
});
