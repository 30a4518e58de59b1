import { Button, type ButtonProps } from '@mantine/core';
import type { ReactNode } from 'react';

import { usePending } from './use-pending';

export interface PendingButtonProps extends Omit<ButtonProps, 'loading' | 'onClick'> {
  /** The request; the button is busy until it settles, and presses meanwhile are dropped. */
  onClick: () => unknown;
  /** Busy for a reason of the caller's too (a request the view started elsewhere). */
  busy?: boolean;
  type?: 'button' | 'submit';
  children?: ReactNode;
  'aria-label'?: string;
}

/** A button that sends a request: busy while it runs, so a double click sends it once. */
export function PendingButton({ onClick, busy = false, type = 'button', ...rest }: PendingButtonProps) {
  const { pending, run } = usePending();
  return (
    <Button
      {...rest}
      type={type}
      loading={pending || busy}
      onClick={() => {
        if (busy) return;
        void run(async () => {
          try {
            await onClick();
          } catch {
            // The action reports its own failure.
          }
        });
      }}
    />
  );
}
