// A confirmation whose confirm button sends a request: the dialog stays open, busy, until the
// request settles and closes then, so a second press while it closes cannot send it again.
import { Box, Button, Group, type ButtonProps } from '@mantine/core';
import { modals } from '@mantine/modals';
import type { ReactNode } from 'react';

import { usePending } from './use-pending';

export interface ConfirmActionOptions {
  title: ReactNode;
  children?: ReactNode;
  labels: { confirm: ReactNode; cancel: ReactNode };
  confirmProps?: Omit<ButtonProps, 'loading' | 'onClick'>;
  cancelProps?: Omit<ButtonProps, 'disabled' | 'onClick'>;
  centered?: boolean;
  /** The request; the dialog closes once it settles. */
  onConfirm: () => unknown;
  onCancel?: () => void;
}

function ConfirmBody({ id, children, labels, confirmProps, cancelProps, onConfirm, onCancel }: ConfirmActionOptions & { id: string }) {
  const { pending, run } = usePending();
  const confirm = () =>
    void run(async () => {
      try {
        await onConfirm();
      } catch {
        // The action reports its own failure.
      } finally {
        modals.close(id);
      }
    });
  return (
    <>
      {children ? <Box mb="md">{children}</Box> : null}
      <Group mt={children ? 0 : 'md'} justify="flex-end">
        <Button
          variant="default"
          {...cancelProps}
          disabled={pending}
          onClick={() => {
            onCancel?.();
            modals.close(id);
          }}
        >
          {labels.cancel}
        </Button>
        <Button {...confirmProps} loading={pending} onClick={confirm}>
          {labels.confirm}
        </Button>
      </Group>
    </>
  );
}

let next = 0;

/** Opens the confirmation; gives its id. */
export function confirmAction(options: ConfirmActionOptions): string {
  next += 1;
  const id = `confirm-action-${next}`;
  modals.open({ modalId: id, title: options.title, centered: options.centered ?? true, children: <ConfirmBody id={id} {...options} /> });
  return id;
}
