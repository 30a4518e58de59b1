import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState, type ComponentType } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { lazyDialog, lazyPart } from './lazy-part';

/** Counts its mounts and keeps what was typed, so a remount shows. */
function counter() {
  const mounts = vi.fn();
  function Field({ label }: { label: string }) {
    const [value, setValue] = useState(() => {
      mounts();
      return '';
    });
    return <input aria-label={label} value={value} onChange={(event) => setValue(event.currentTarget.value)} />;
  }
  return { Field, mounts };
}

describe('lazyPart', () => {
  it.each([
    ['loaded on first render', false],
    ['loaded ahead', true],
  ])('%s: shows the part, loads its code once and never mounts it again', async (_name, ahead) => {
    const { Field, mounts } = counter();
    const load = vi.fn(async () => Field);
    const Part = lazyPart(load, <p>Loading</p>);
    if (ahead) await Part.preload();

    const { rerender } = render(<Part label="Name" />);
    const user = userEvent.setup();
    await user.type(await screen.findByRole('textbox', { name: 'Name' }), 'Ada');
    rerender(<Part label="Name" />);

    expect(screen.getByRole('textbox', { name: 'Name' })).toHaveValue('Ada');
    expect(mounts).toHaveBeenCalledTimes(1);
    await Part.preload();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('shows the fallback while the code loads', async () => {
    let arrive: (component: ComponentType) => void = () => {};
    const Part = lazyPart(() => new Promise<ComponentType>((resolve) => (arrive = resolve)), <p>Loading</p>);

    render(<Part />);

    expect(await screen.findByText('Loading')).toBeInTheDocument();
    arrive(() => <p>Here</p>);
    expect(await screen.findByText('Here')).toBeInTheDocument();
    expect(screen.queryByText('Loading')).not.toBeInTheDocument();
  });
});

describe('lazyDialog', () => {
  it('loads nothing while closed, then mounts the dialog closed before it opens it, and keeps it', async () => {
    const seen: boolean[] = [];
    const load = vi.fn(async () => ({ opened }: { opened: boolean }) => {
      seen.push(opened);
      return opened ? <div role="dialog" aria-label="Question" /> : null;
    });
    const Dialog = lazyDialog(load);

    const { rerender } = render(<Dialog opened={false} />);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(load).not.toHaveBeenCalled();

    rerender(<Dialog opened />);
    expect(await screen.findByRole('dialog', { name: 'Question' })).toBeInTheDocument();
    // Closed first, so the dialog's own opening transition runs.
    expect(seen[0]).toBe(false);

    rerender(<Dialog opened={false} />);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(seen.at(-1)).toBe(false);
    expect(load).toHaveBeenCalledTimes(1);
  });
});
