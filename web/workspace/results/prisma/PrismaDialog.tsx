// The flow-diagram dialog, loaded as its own module the first time a project opens it.
import { Modal, Skeleton } from '@mantine/core';
import { lazy, Suspense } from 'react';

import type { PrismaModalProps } from './PrismaModal';

const LazyPrismaModal = lazy(() => import('./PrismaModal'));

export function PrismaDialog(props: PrismaModalProps) {
  return (
    <Suspense
      fallback={
        <Modal opened={props.opened} onClose={props.onClose} title="PRISMA flow diagram" centered size={880}>
          <Skeleton height={420} aria-label="Loading the flow diagram" />
        </Modal>
      }
    >
      {props.opened ? <LazyPrismaModal {...props} /> : null}
    </Suspense>
  );
}
